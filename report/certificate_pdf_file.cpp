// The certificate's PDF written to a file named by the technician, on every platform.

#include <cstdint>
#include <utility>
#include <vector>

#include "io/output_file.h"
#include "report/certificate_pdf.h"

namespace ql::report {

base::Status WriteCertificatePdf(const CertificatePage& page, const std::filesystem::path& path) {
  io::OutputFile file;
  // Every failure to write the file is Io to the caller, a refused target included.
  if (base::Status checked = file.Check(path); !checked.ok()) {
    return base::Status::Error(base::ErrorKind::Io, std::move(checked.message));
  }
  std::vector<std::uint8_t> pdf;
  if (base::Status drawn = RenderCertificatePdf(page, pdf); !drawn.ok()) {
    drawn.message = "cannot write " + path.string() + ": " + drawn.message;
    return drawn;
  }
  if (base::Status written = file.Write(pdf); !written.ok()) {
    return base::Status::Error(base::ErrorKind::Io, std::move(written.message));
  }
  return base::Status::Ok();
}

}  // namespace ql::report

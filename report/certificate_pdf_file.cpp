// The certificate's PDF written to a file named by the technician, on every platform.

#include <cstdint>
#include <vector>

#include "io/output_file.h"
#include "report/certificate_pdf.h"

namespace ql::report {

base::Status WriteCertificatePdf(const CertificatePage& page, const std::filesystem::path& path) {
  io::OutputFile file;
  if (!file.Check(path)) return base::Status::Error(base::ErrorKind::Io, file.Error());
  std::vector<std::uint8_t> pdf;
  if (base::Status drawn = RenderCertificatePdf(page, pdf); !drawn.ok()) {
    drawn.message = "cannot write " + path.string() + ": " + drawn.message;
    return drawn;
  }
  if (!file.Write(pdf)) return base::Status::Error(base::ErrorKind::Io, file.Error());
  return base::Status::Ok();
}

}  // namespace ql::report

// Builds without cairo (the Windows cross-build) draw no PDF; the window prints instead.

#include "report/certificate_pdf.h"

namespace ql::report {

base::Status RenderCertificatePdf(const CertificatePage&, std::vector<std::uint8_t>& pdf) {
  pdf.clear();
  return base::Status::Error(base::ErrorKind::Io,
                             "this build of Quaylink writes no PDF files (it has no cairo)");
}

}  // namespace ql::report

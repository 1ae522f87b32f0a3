// Builds without cairo (the Windows cross-build) draw no PDF; the window prints instead.

#include "report/certificate_pdf.h"

namespace ql::report {

link::Status RenderCertificatePdf(const CertificatePage&, std::vector<std::uint8_t>& pdf) {
  pdf.clear();
  return link::Status::Error(link::ErrorKind::Io,
                             "this build of Quaylink writes no PDF files (it has no cairo)");
}

}  // namespace ql::report

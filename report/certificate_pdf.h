#pragma once
// The printed certificate as a PDF file (one US Letter page), drawn with cairo from the
// page description, so the window and the command-line tool write the same file.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/status.h"
#include "report/certificate_page.h"

namespace ql::report {

// The PDF file of `page` in `pdf` (a page is some tens of kilobytes). The page's
// printable width is mapped to the sheet's width less quarter-inch margins; texts stay
// extractable (one table row on one line of pdftotext -layout).
base::Status RenderCertificatePdf(const CertificatePage& page, std::vector<std::uint8_t>& pdf);

// Writes the PDF of `page` to `path` as io::OutputFile writes a result: through a fresh
// temporary file renamed over the file `path` names (or leads to, for a symbolic link),
// keeping that file's permissions; a failure leaves no file, whole or partial, under
// `path`, and a target that is not a regular file is refused. Io with the reason when the
// file cannot be written.
base::Status WriteCertificatePdf(const CertificatePage& page, const std::filesystem::path& path);

}  // namespace ql::report

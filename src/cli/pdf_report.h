#pragma once

#include <string>

namespace gb::cli {

// Fills the report of the definition file `definition` from `databaseFile` and writes it to the PDF file `pdf`,
// without a screen or a printer. Throws ReportError (also when the PDF cannot be written) or DatabaseError.
void WritePdfReport(const std::string& definition, const std::string& databaseFile, const std::string& pdf);

} // namespace gb::cli

#include "app/PrintFile.h"

#include "app/FileDialogs.h"
#include "framework/FileDialog.h"
#include "framework/Text.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace kx::app {

namespace {

constexpr std::string_view kNotInFileNames = "/:\\*?<>|\"";
constexpr std::string_view kPdfExtension = ".pdf";
const char* const kPdfFilter = "PDF file (*.pdf)|*.pdf";
const char* const kDialogTitle = "Print to PDF File";

bool EndsWithPdf(const std::string& name) {
    if (name.size() <= kPdfExtension.size()) {
        return false;
    }
    return std::equal(kPdfExtension.begin(), kPdfExtension.end(), name.end() - kPdfExtension.size(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(b)) == a; });
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::string PrintFileName(const std::string& title) {
    // A window opened from a file is titled with the file's path: its name alone names the print.
    const size_t slash = title.rfind('/');
    const std::string last = slash == std::string::npos ? title : title.substr(slash + 1);
    std::string name;
    for (const char c : last) {
        if (kNotInFileNames.find(c) == std::string_view::npos) {
            name += c;
        }
    }
    name = Trimmed(name);
    if (name.empty() || name == "." || name == "..") {
        name = "Kestralogix";
    }
    return EndsWithPdf(name) ? name : name + std::string(kPdfExtension);
}

bool ChoosePrintFile(fw::Printer& printer, std::string& path) {
    // The folder of the last PDF file printed to; before the first, the user's documents (or home) folder,
    // never the folder the program happened to be started in.
    const size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    if (folder.empty()) {
        const std::string documents = fw::UserDocumentsFolder();
        folder = documents.empty() ? std::string() : documents + "/";
    }
    std::string fileName = folder + PrintFileName(fw::TextToUtf8(printer.Title()));
    if (ShowSaveFileDialog(nullptr, kPdfFilter, fileName, "pdf", kDialogTitle) == 0) {
        return false;
    }
    path = fileName;
    return true;
}

PrintFileChooserScope::PrintFileChooserScope() : former_(fw::SetPrintFileChooser(&ChoosePrintFile)) {}

PrintFileChooserScope::~PrintFileChooserScope() {
    fw::SetPrintFileChooser(std::move(former_));
}

} // namespace kx::app

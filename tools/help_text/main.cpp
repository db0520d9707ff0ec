// zef-help-text <source root> <output root> <font file>...
// Renders the help texts of <source root>/res/help/texts into the tables and sheets of
// <output root>/res/help, with the faces that the font files hold.
#include <filesystem>
#include <iostream>
#include <vector>

#include "tools/help_text/help_text.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: zef-help-text <source root> <output root> <font file>...\n";
        return 2;
    }
    std::vector<std::filesystem::path> fonts(argv + 3, argv + argc);
    return help_text::run(argv[1], argv[2], fonts);
}

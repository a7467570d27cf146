// Vendor typeface names turned into face names.
#include "fontinst/face_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Normalized(const char* name, int size = 64) {
    char out[64] = "unchanged";
    EXPECT_EQ(feldrano::NormalizeFaceName(out, name, static_cast<win::INT16>(size)), 1);
    return out;
}

TEST(NormalizeFaceName, VendorPrefixesStyleWordsAndBlanks) {
    const std::pair<const char*, const char*> cases[] = {
        {"ITCGaramondBkIt", "ITC Garamond"},
        {"CGVellumBd", "CG Vellum"},
        {"CorvinaMdIt", "Corvina"},
        {"CGTimesBdIt", "CG Times"},
        {"VGCEgyptianRg", "VGC Egyptian"},
        {"ITCLSCCaslon", "ITC LSC Caslon"},
        {"ITCL&CbookIt", "ITC L&C Cbook"},  // a 'C' joins a lower-case start behind the house prefix
        {"Tms  Rmn Bold", "Tms"},            // doubled blanks collapse; both words go
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRS"},  // cut at 19 before anything else
        {"Itemize", "Itemize"},              // a word that goes on is no style word
        {"CGBoldfaceBd", "CG Boldface"},     // "Bold" inside a longer word stays
        {"AntiquaOlive", "Olive"},
        {"ZapfItalic", "Zapf"},
        {"", ""},
    };
    for (auto [name, want] : cases) EXPECT_EQ(Normalized(name), want) << name;
    // Lower-case 'a' and 'z' and upper-case 'A' and 'Z' do not split words.
    EXPECT_EQ(Normalized("UnaZap"), "UnaZap");
    EXPECT_EQ(Normalized("UnbBar"), "Unb Bar");
    EXPECT_EQ(Normalized("CG Vellum Bd", 5), "CG V");
}

}  // namespace

#include "support/dictionary.h"

#include "temp_env.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

class DictionaryTest : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& bytes) {
        fs::create_directories(Folder());
        std::ofstream(Folder() / name, std::ios::binary) << bytes;
    }
    fs::path Folder() const { return env.Root() / "Catalog" / "Common" / "Dict"; }
    CTempEnv env;
};

TEST_F(DictionaryTest, LoadsPairsWithLfOrCrLfLineEndsAndEscapes) {
    const std::string pairs[][2] = {
        {"<Settings", ">Impostazioni"},
        {"<Use proxy server", ">Usa server proxy"},
        {"<Name\\tValue", ">Nome\\tValore"},
        {"<%s is running.\\n\\nPlease close it before proceeding.",
         ">%s \xC3\xA8 in esecuzione.\\n\\nChiuderlo prima di procedere."},
    };
    for (const char* end : {"\n", "\r\n"}) {
        std::string file;
        for (const auto& p : pairs)
            file += p[0] + end + p[1] + end;
        Write("IT.dic", file);

        CDictionaryMng dic;
        ASSERT_TRUE(dic.Load("IT", Folder().string(), "", true)) << (end[1] ? "CR LF" : "LF");
        EXPECT_EQ(dic.Size(), 4u);
        EXPECT_EQ(dic.LanguageCode(), "IT");
        struct Case {
            std::string text, translation;
        } cases[] = {
            {"Settings", "Impostazioni"},
            {"Use proxy server", "Usa server proxy"},
            {"Name\tValue", "Nome\tValore"},
            {"%s is running.\n\nPlease close it before proceeding.",
             "%s \xC3\xA8 in esecuzione.\n\nChiuderlo prima di procedere."},
        };
        for (const auto& c : cases) {
            std::string out;
            EXPECT_TRUE(dic.Translate(c.text, out)) << c.text;
            EXPECT_EQ(out, c.translation);
        }
        std::string out = "unchanged";
        EXPECT_FALSE(dic.Translate("Settings ", out));
        EXPECT_FALSE(dic.Translate("Name\\tValue", out));
        EXPECT_EQ(out, "unchanged");
    }
}

TEST_F(DictionaryTest, UnpairedAndStrayLinesAreIgnoredAndTheFirstTranslationCounts) {
    Write("DE.dic", "\xEF\xBB\xBF<Close\n>Schlie\xC3\x9F" "en\n"
                    "stray line\n"
                    ">orphan translation\n"
                    "<Open\n"
                    "<Save\n>Speichern\n"
                    "<Close\n>Zumachen\n"
                    "\n"
                    "<C:\\temp\n>C:\\temp\n"
                    "<Last without translation\n");
    CDictionaryMng dic;
    ASSERT_TRUE(dic.Load("DE", Folder().string() + "/"));
    std::string out;
    EXPECT_TRUE(dic.Translate("Close", out));
    EXPECT_EQ(out, "Schlie\xC3\x9F" "en");
    EXPECT_FALSE(dic.Translate("Open", out));
    EXPECT_TRUE(dic.Translate("Save", out));
    EXPECT_EQ(out, "Speichern");
    EXPECT_TRUE(dic.Translate("C:\temp", out)); // backslash t is a tab, as lexmake writes it
    EXPECT_FALSE(dic.Translate("Last without translation", out));
    EXPECT_EQ(dic.Size(), 3u);
}

TEST_F(DictionaryTest, MissingFilesAndCodesThatLeaveTheFolderLoadNothing) {
    Write("FR.dic", "<Yes\n>Oui\n");
    Write("ES.dic", "<Yes\n>S\xC3\xAD\n<No\n>No\n");
    fs::create_directories(env.Root() / "Catalog");
    std::ofstream(env.Root() / "Catalog" / "secret.dic") << "<Yes\n>Leaked\n";

    CDictionaryMng dic;
    ASSERT_TRUE(dic.Load("FR", Folder().string()));
    std::string out;
    EXPECT_TRUE(dic.Translate("Yes", out));

    // A failed load with replace leaves the program untranslated, not in the old language.
    EXPECT_FALSE(dic.Load("XX", Folder().string(), "", true));
    EXPECT_FALSE(dic.Translate("Yes", out));
    EXPECT_EQ(dic.Size(), 0u);

    for (const char* code : {"../secret", "", "IT/../FR", "."})
        EXPECT_FALSE(dic.Load(code, Folder().string())) << code;
    EXPECT_FALSE(dic.Load("FR", Folder().string(), "../../secret.dic"));

    // Adding a second file keeps the entries of the first.
    ASSERT_TRUE(dic.Load("FR", Folder().string()));
    ASSERT_TRUE(dic.Load("ES", Folder().string(), "ES.dic", false));
    EXPECT_TRUE(dic.Translate("Yes", out));
    EXPECT_EQ(out, "Oui");
    EXPECT_TRUE(dic.Translate("No", out));
    EXPECT_EQ(dic.Size(), 2u);
}

} // namespace

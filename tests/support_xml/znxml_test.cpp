// The XML document classes: results, cursors, values and safe stores.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/xml/xml_encoding.h"
#include "support/xml/znxml.h"
#include "tests/fixtures/unprivileged.h"

namespace fs = std::filesystem;

namespace {

// Attribute text of the XML declaration that every CZnXml here is built with; the stored and
// serialised documents write it back with double quotes, as the expected prefixes in these tests
// show.
const char* const kDeclaration = "version='1.0' encoding='UTF-8'";

// Each test gets its own fresh temporary folder, and TearDown deletes it with everything in it, so
// tests can reuse file names such as "s.xml" or "out.xml".
class ZnXml : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the trailing six X characters in place, so the pattern has to be a
        // writable array and not a string literal; a failed call stops SetUp through the
        // assertion.
        char pattern[] = "/tmp/znxml-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Writes in binary mode, so the bytes reach the file exactly, with no newline translation, and
    // replaces any file of that name; it returns the full path so the result can go straight into
    // Load.
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(m_dir / name, std::ios::binary) << text;
        return (m_dir / name).string();
    }
    // Returns the whole file as raw bytes; a missing file gives an empty string, because the
    // failed stream copies nothing.
    std::string Read(const std::string& name) {
        std::ifstream in(m_dir / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Sorted because directory_iterator gives no defined order; tests compare the result with an
    // exact list to prove that no temporary or probe file is left behind.
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path m_dir;
};

// Three "a" elements, with n from 1 to 3, surround a "c", so document order differs from the order
// of the union written in SelectionsAndMoves; the second "a" carries two option elements whose
// pardecimal values 7 and 8 are walked as attribute selections.
const char* const kSample = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <a n="1">one<b>inner</b></a>
  <a n="2"><option pardecimal="7"/><option pardecimal="8"/></a>
  <c>three</c>
  <a n="3"/>
</root>
)";

TEST_F(ZnXml, StoredDocumentCarriesTheDeclaration) {
    CZnXml doc(kDeclaration);
    std::unique_ptr<CZnXmlNode> root;
    // Passing true makes the new element the document element; the cursor returned in root is then
    // used to add children.
    ASSERT_EQ(doc.CreateNode("configuration", root, true), 0);
    std::unique_ptr<CZnXmlNode> child;
    ASSERT_EQ(root->CreateChildNode("template", child), 0);
    // The value holds "<", "&" and double quotes, which must be escaped when stored and come back
    // unchanged after the reload below.
    ASSERT_EQ(child->SetNodeValue("a<b & \"c\""), 0);
    ASSERT_EQ(doc.Store((m_dir / "out.xml").string()), 0);
    const std::string text = Read("out.xml");
    // rfind with start position 0 only matches at the beginning, so this checks that the file
    // starts with the declaration followed by the document element on the next line.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>", 0), 0u) << text;

    CZnXml again(kDeclaration);
    ASSERT_EQ(again.Load((m_dir / "out.xml").string()), 0);
    // GetRootNode yields a cursor on the document element, and Node() exposes the underlying
    // pugixml node for direct checks.
    EXPECT_EQ(again.GetRootNode()->Node().child("template").text().get(), std::string("a<b & \"c\""));
}

TEST_F(ZnXml, ResultCodes) {
    Write("broken.xml", "<root><a></root>");
    Write("empty.xml", "");
    fs::create_directories(m_dir / "folder");
    CZnXml doc(kDeclaration);
    // Each way of failing to load, whether the file is missing, not well formed, empty or a
    // folder, reports the same ZNXML_NOT_LOADED.
    EXPECT_EQ(doc.Load((m_dir / "missing.xml").string()), ZNXML_NOT_LOADED);
    EXPECT_EQ(doc.Load((m_dir / "broken.xml").string()), ZNXML_NOT_LOADED);
    EXPECT_EQ(doc.Load((m_dir / "empty.xml").string()), ZNXML_NOT_LOADED);
    EXPECT_EQ(doc.Load((m_dir / "folder").string()), ZNXML_NOT_LOADED);
    // What never ends or does not fit is refused before it is read.
    ASSERT_EQ(mkfifo((m_dir / "pipe.xml").c_str(), 0600), 0);
    Write("huge.xml", "<a/>");
    // resize_file makes the file one byte larger than the limit without the test having to write
    // that much data itself.
    fs::resize_file(m_dir / "huge.xml", CZnXml::kMaxDocumentBytes + 1);
    EXPECT_EQ(doc.Load("/dev/zero"), ZNXML_NOT_LOADED);
    EXPECT_EQ(doc.Load((m_dir / "pipe.xml").string()), ZNXML_NOT_LOADED);
    EXPECT_EQ(doc.Load((m_dir / "huge.xml").string()), ZNXML_NOT_LOADED);
    // After the failed loads the document has no root, so none of the failures left a partial tree
    // behind.
    EXPECT_EQ(doc.GetRootNode(), nullptr);

    // Three targets that cannot be written: a file in a folder that does not exist, a folder, and
    // an empty path; Store and CheckWritable must both refuse each of them.
    for (const std::string& path :
         {(m_dir / "nofolder" / "x.xml").string(), (m_dir / "folder").string(), std::string()}) {
        EXPECT_EQ(doc.Store(path), ZNXML_NOT_WRITABLE) << path;
        EXPECT_EQ(doc.CheckWritable(path), ZNXML_NOT_WRITABLE) << path;
    }

    // A declaration that does not parse leaves the document not ready.
    CZnXml bad("version=");
    std::unique_ptr<CZnXmlNode> node;
    // A declaration that does not parse leaves the document not ready, and every operation below
    // reports ZNXML_NOT_READY.
    EXPECT_FALSE(bad.Ready());
    // The file is valid, so NOT_READY here shows that the ready check comes before any attempt to
    // load.
    EXPECT_EQ(bad.Load(Write("ok.xml", "<a/>")), ZNXML_NOT_READY);
    EXPECT_EQ(bad.Store((m_dir / "x.xml").string()), ZNXML_NOT_READY);
    EXPECT_EQ(bad.CheckWritable((m_dir / "x.xml").string()), ZNXML_NOT_READY);
    EXPECT_EQ(bad.CreateNode("a", node, true), ZNXML_NOT_READY);
}

TEST(XmlEncoding, DetectedFromByteOrderMarkDeclarationAndBytes) {
    using support::EXmlEncoding;
    using namespace std::string_literals;
    // The "s" suffix makes std::string literals, which keep embedded NUL bytes; a plain char
    // literal would end at the first NUL.
    const struct {
        std::string bytes;
        EXmlEncoding encoding;
    } rows[] = {
        {"<a>\xC3\xA9</a>", EXmlEncoding::Utf8},
        {"<?xml version='1.0' encoding='UTF-8'?><a>\xC3\xA9</a>", EXmlEncoding::Utf8},
        {"<?xml version='1.0' encoding=\"utf8\"?><a/>", EXmlEncoding::Utf8},
        {"\xEF\xBB\xBF<a>\xC3\xA9</a>", EXmlEncoding::Utf8},
        // Labels read as Windows-1252, whatever the case and the blanks around "=".
        {"<?xml version='1.0' encoding='windows-1252'?><a/>", EXmlEncoding::Windows1252},
        {"<?xml version=\"1.0\" encoding = \"ISO-8859-1\"?><a/>", EXmlEncoding::Windows1252},
        {"<?xml version='1.0' encoding='Latin1'?><a/>", EXmlEncoding::Windows1252},
        {"<?xml version='1.0' encoding='US-ASCII'?><a/>", EXmlEncoding::Windows1252},
        // Declared 1252 wins even over bytes that would pass as UTF-8.
        {"<?xml version='1.0' encoding='cp1252'?><a>\xC3\xA9</a>", EXmlEncoding::Windows1252},
        // UTF-8 by default or declaration, but not well formed: the code page.
        {"<a>\xE9</a>", EXmlEncoding::Windows1252},
        {"<?xml version='1.0' encoding='UTF-8'?><a>caf\xE9</a>", EXmlEncoding::Windows1252},
        {"\xFF\xFE<\0a\0/\0>\0"s, EXmlEncoding::Unicode},
        {"<\0?\0x\0m\0l\0"s, EXmlEncoding::Unicode},
        {"<?xml version='1.0' encoding='ISO-8859-5'?><a/>", EXmlEncoding::Unsupported},
        {"<?xml version='1.0' encoding='UTF-16'?><a/>", EXmlEncoding::Unsupported},
        {"<?xml version='1.0' encoding='Shift_JIS'?><a/>", EXmlEncoding::Unsupported},
    };
    // On a mismatch the row's bytes are printed so the failing row can be identified.
    for (const auto& row : rows)
        EXPECT_EQ(support::DetectXmlEncoding(row.bytes), row.encoding) << row.bytes;
}

// A document declared ISO-8859-1 is decoded into UTF-8 in memory; the expectations show that the
// character reference to the lone surrogate D800 becomes U+FFFD rather than failing the load.
TEST_F(ZnXml, EightBitDocumentsAreDecodedAndStoredAsUtf8) {
    // 0x92 is the right quote in the Windows code page, not a control character.
    const std::string path =
        Write("latin.xml",
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a t=\"\xB0\">l\x92\x80 &#xD800;</a>\n");
    CZnXml doc(kDeclaration);
    ASSERT_EQ(doc.Load(path), ZNXML_OK);
    // The cursor is copied out of the unique_ptr, which is destroyed at the end of this statement.
    CZnXmlNode root(*doc.GetRootNode());
    EXPECT_EQ(root.NodeValue(), "l\u2019\u20AC \uFFFD");
    EXPECT_EQ(root.NodeAttribute("t"), "\u00B0");
    // The store rewrites the declaration with UTF-8, whatever label the loaded file carried, as
    // the find below confirms.
    ASSERT_EQ(doc.Store((m_dir / "out.xml").string()), ZNXML_OK);
    const std::string stored = Read("out.xml");
    EXPECT_NE(stored.find("encoding=\"UTF-8\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("l\u2019\u20AC \uFFFD"), std::string::npos) << stored;

    // A label outside the supported set makes Load fail and clears the previously loaded root.
    Write("other.xml", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><a>\xC1</a>");
    EXPECT_EQ(doc.Load((m_dir / "other.xml").string()), ZNXML_NOT_LOADED);
    EXPECT_EQ(doc.GetRootNode(), nullptr);
}

TEST_F(ZnXml, SelectionsAndMoves) {
    CZnXml doc(kDeclaration);
    ASSERT_EQ(doc.Load(Write("s.xml", kSample)), 0);
    const std::unique_ptr<CZnXmlNode> root = doc.GetRootNode();
    ASSERT_TRUE(root);

    // Absolute, in document order even for a union written backwards; MoveNext walks it.
    CZnXmlNode cursor(*root);
    // Although the union names //c first, the hits come back in document order, a1, a2, c, a3; the
    // cursor starts on the first hit and MoveNext steps through the rest.
    ASSERT_EQ(cursor.GoToXPath("//c | //a"), 0);
    std::vector<std::string> seen;
    do
        seen.push_back(cursor.Node().name() + std::string(cursor.NodeAttribute("n")));
    while (cursor.MoveNext() == 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a2", "c", "a3"}));
    // Once past the last hit, MoveNext keeps reporting ZNXML_NOT_FOUND.
    EXPECT_EQ(cursor.MoveNext(), ZNXML_NOT_FOUND);

    // Relative to the current node, down to an attribute.
    CZnXmlNode second(*root);
    // Without a leading slash the path is evaluated from the cursor's current node, which here is
    // the document element.
    ASSERT_EQ(second.GoToXPath("a[@n='2']"), 0);
    // A copy is taken so that "second" stays on a2 for the failure checks further down.
    CZnXmlNode decimal(second);
    // The selection ends on attributes; NodeValue of an attribute cursor returns the attribute's
    // value, and MoveNext moves to the next option's attribute.
    ASSERT_EQ(decimal.GoToXPath("option/@pardecimal"), 0);
    EXPECT_EQ(decimal.NodeValue(), "7");
    ASSERT_EQ(decimal.MoveNext(), 0);
    EXPECT_EQ(decimal.NodeValue(), "8");

    // Nothing selected or a bad expression: the cursor stays.
    EXPECT_EQ(second.GoToXPath("nothing"), ZNXML_NOT_FOUND);
    // A malformed expression is reported as ZNXML_BAD_EXPRESSION; the next line shows that an
    // expression whose result is a number and not a node set is refused the same way.
    EXPECT_EQ(second.GoToXPath("a[@n="), ZNXML_BAD_EXPRESSION);
    EXPECT_EQ(second.GoToXPath("count(a)"), ZNXML_BAD_EXPRESSION);
    // After the three failed selections the cursor is still on a2.
    EXPECT_EQ(second.NodeAttribute("n"), "2");

    // MoveIn then MoveNext walks the children; a leaf has none.
    CZnXmlNode children(*root);
    // MoveIn goes to the first child, and MoveNext walks the siblings; only the four elements end
    // up in the list.
    ASSERT_EQ(children.MoveIn(), 0);
    seen.clear();
    do
        seen.push_back(children.Node().name());
    while (children.MoveNext() == 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "a", "c", "a"}));
    CZnXmlNode leaf(*root);
    ASSERT_EQ(leaf.GoToXPath("//a[@n='3']"), 0);
    // a3 is empty, so MoveIn finds no child and reports ZNXML_NOT_FOUND.
    EXPECT_EQ(leaf.MoveIn(), ZNXML_NOT_FOUND);

    // Empty cursor.
    CZnXmlNode none;
    // A default-constructed cursor belongs to no document, so any selection is refused as not
    // ready.
    EXPECT_EQ(none.GoToXPath("//a"), ZNXML_NOT_READY);
}

TEST_F(ZnXml, CopiesAreIndependentCursors) {
    CZnXml doc(kDeclaration);
    ASSERT_EQ(doc.Load(Write("s.xml", kSample)), 0);
    CZnXmlNode first(*doc.GetRootNode());
    ASSERT_EQ(first.GoToXPath("//a"), 0);
    // The copy starts at the same hit of //a but keeps its own position, so moving one cursor
    // leaves the other where it was.
    CZnXmlNode copy(first);
    ASSERT_EQ(copy.MoveNext(), 0);
    EXPECT_EQ(copy.NodeAttribute("n"), "2");
    EXPECT_EQ(first.NodeAttribute("n"), "1");
    ASSERT_EQ(first.MoveNext(), 0); // the copy's move did not advance this one
    EXPECT_EQ(first.NodeAttribute("n"), "2");

    CZnXmlNode assigned;
    // Copy assignment gives the same independence as the copy constructor.
    assigned = copy;
    ASSERT_EQ(assigned.MoveNext(), 0);
    EXPECT_EQ(assigned.NodeAttribute("n"), "3");
    EXPECT_EQ(copy.NodeAttribute("n"), "2");
    // The copy's new selection does not affect the assigned cursor, which is on a3, the last hit
    // of //a, so its next move fails.
    ASSERT_EQ(copy.GoToXPath("//c"), 0);
    EXPECT_EQ(assigned.MoveNext(), ZNXML_NOT_FOUND);
}

TEST_F(ZnXml, ValuesAttributesAndChildren) {
    CZnXml doc(kDeclaration);
    ASSERT_EQ(doc.Load(Write("s.xml", kSample)), 0);
    CZnXmlNode a(*doc.GetRootNode());
    ASSERT_EQ(a.GoToXPath("//a[@n='1']"), 0);
    // NodeValue joins all descendant text, so a1's own "one" and b's "inner" give "oneinner".
    EXPECT_EQ(a.NodeValue(), "oneinner"); // all the text inside
    // A missing attribute yields an empty string rather than an error.
    EXPECT_EQ(a.NodeAttribute("missing"), "");

    // SetNodeValue replaces every child, so element b is removed along with the old text.
    ASSERT_EQ(a.SetNodeValue("replaced"), 0); // the element's whole content
    EXPECT_EQ(a.NodeValue(), "replaced");
    EXPECT_FALSE(a.Node().child("b"));
    ASSERT_EQ(a.SetNodeAttribute("n", "10"), 0);
    // A double quote in an attribute value survives the round trip through set and get.
    ASSERT_EQ(a.SetNodeAttribute("extra", "x\"y"), 0);
    EXPECT_EQ(a.NodeAttribute("n"), "10");
    EXPECT_EQ(a.NodeAttribute("extra"), "x\"y");

    CZnXmlNode attr(*doc.GetRootNode());
    // The path selects the n attributes of all "a" elements, and the first hit in document order
    // is a1's, so writing through this attribute cursor changes what cursor "a" sees.
    ASSERT_EQ(attr.GoToXPath("//c/../a/@n"), 0);
    ASSERT_EQ(attr.SetNodeValue("11"), 0);
    EXPECT_EQ(a.NodeAttribute("n"), "11");

    std::unique_ptr<CZnXmlNode> child;
    CZnXmlNode c(*doc.GetRootNode());
    ASSERT_EQ(c.GoToXPath("//c"), 0);
    // Children are appended after the existing content; reusing the same unique_ptr leaves it
    // pointing at the newest child.
    ASSERT_EQ(c.CreateChildNode("first", child), 0);
    ASSERT_EQ(c.CreateChildNode("second", child), 0);
    std::vector<std::string> names;
    for (pugi::xml_node n : c.Node().children())
        names.push_back(n.type() == pugi::node_element ? n.name() : "#text");
    // c's original text "three" stays in front of the two new elements.
    EXPECT_EQ(names, (std::vector<std::string>{"#text", "first", "second"}));
}

// Outside text in a variable is compared as text: quotes and brackets in it
// select exactly the node that carries that text.
TEST_F(ZnXml, VariablesAreComparedAsText) {
    CZnXml doc(kDeclaration);
    ASSERT_EQ(doc.Load(Write("m.xml", "<m><e><d>x' or '1'='1</d><p>evil</p></e>"
                                      "<e><d>Pump 'A' ]x</d><p>pump</p></e><e><d>other</d><p>o</p></e></m>")),
              0);
    // The variable set binds $device as a string, so its quotes and bracket are never read as
    // expression syntax; the value only matches a d element with exactly that text.
    pugi::xpath_variable_set vars;
    CZnXmlNode cursor(*doc.GetRootNode());
    vars.set("device", "Pump 'A' ]x");
    ASSERT_EQ(cursor.GoToXPath("//p[../d = $device]", &vars), 0);
    EXPECT_EQ(cursor.NodeValue(), "pump");
    EXPECT_EQ(cursor.MoveNext(), ZNXML_NOT_FOUND);
    // Text shaped like an always-true comparison matches no d element, so no p element is
    // selected.
    vars.set("device", "' or '1'='1");
    EXPECT_EQ(CZnXmlNode(*doc.GetRootNode()).GoToXPath("//p[../d = $device]", &vars), ZNXML_NOT_FOUND);
}

// A check for writability leaves an existing file untouched; a store replaces
// it whole (keeping its mode) and leaves nothing else behind.
TEST_F(ZnXml, StoresNeverLeaveHalfFiles) {
    const std::string path = Write("out.vle", "earlier content");
    chmod(path.c_str(), 0640);
    struct stat before {};
    stat(path.c_str(), &before);

    CZnXml doc(kDeclaration);
    std::unique_ptr<CZnXmlNode> root;
    ASSERT_EQ(doc.CreateNode("configuration", root, true), 0);
    // CheckWritable leaves the existing content in place and, as Files shows, leaves no probe file
    // in the folder.
    ASSERT_EQ(doc.CheckWritable(path), 0);
    EXPECT_EQ(Read("out.vle"), "earlier content");
    EXPECT_EQ(Files(), std::vector<std::string>{"out.vle"});

    ASSERT_EQ(doc.Store(path), 0);
    // The stored file is exactly the same as the document's ToString serialisation.
    EXPECT_EQ(Read("out.vle"), doc.ToString());
    struct stat after {};
    stat(path.c_str(), &after);
    // Replacing the content keeps the file's earlier mode of 0640.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(Files(), std::vector<std::string>{"out.vle"});

    // Through a symbolic link the link stays and its file gets the document.
    fs::create_symlink(m_dir / "out.vle", m_dir / "link.vle");
    // Storing through the symbolic link writes the document into the file it points to, and the
    // link itself stays a link.
    ASSERT_EQ(doc.Store((m_dir / "link.vle").string()), 0);
    EXPECT_TRUE(fs::is_symlink(m_dir / "link.vle"));

    // A new file gets the usual mode for new files.
    const mode_t mask = umask(022);
    ASSERT_EQ(doc.Store((m_dir / "new.vle").string()), 0);
    umask(mask);
    struct stat created {};
    stat((m_dir / "new.vle").c_str(), &created);
    EXPECT_EQ(created.st_mode & 07777, 0644u);
}

TEST_F(ZnXml, WritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    // The user may write the export but not its folder (root may write any
    // folder, so the stores run as an unprivileged user).
    const std::string target = Write("export.xml", "old content\n");
    // The second hard link shows whether the file was written in place: a new file put under the
    // target name would leave the second name with the old content.
    ASSERT_EQ(::link(target.c_str(), (m_dir / "second name.xml").c_str()), 0);
    // The folder and the file go to the unprivileged user, and the folder is then made read-only
    // with 0555, so that user can change the file but cannot add entries to the folder.
    fixtures::GiveToUnprivilegedUser(m_dir.c_str());
    fixtures::GiveToUnprivilegedUser(target.c_str());
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    ::chmod(m_dir.c_str(), 0555);
    const std::string missing = (m_dir / "new.xml").string();
    // Each failing step returns its own code (10, 11 or 12), so the result shows which step went
    // wrong.
    const int result = fixtures::RunUnprivileged([&] {
        CZnXml doc(kDeclaration);
        std::unique_ptr<CZnXmlNode> root;
        if (doc.CreateNode("configuration", root, true) != ZNXML_OK)
            return 10;
        if (doc.CheckWritable(target) != ZNXML_OK || doc.Store(target) != ZNXML_OK)
            return 11;
        // A new file still needs a folder that takes one.
        if (doc.CheckWritable(missing) != ZNXML_NOT_WRITABLE || doc.Store(missing) != ZNXML_NOT_WRITABLE)
            return 12;
        return 0;
    });
    ::chmod(m_dir.c_str(), 0700);
    EXPECT_EQ(result, 0);
    const std::string stored = Read("export.xml");
    EXPECT_NE(stored.find("<configuration />"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("old content"), std::string::npos) << stored;
    EXPECT_EQ(Read("second name.xml"), stored) << "the hard link names the same file";
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    // The same inode, the same owner and a link count of 2 prove that the existing file was
    // rewritten rather than replaced.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(Files(), (std::vector<std::string>{"export.xml", "second name.xml"}));
}

TEST_F(ZnXml, CreateNodeReplacesOrExtendsTheDocumentElement) {
    CZnXml doc(kDeclaration);
    std::unique_ptr<CZnXmlNode> node;
    // true sets the document element; false adds the new element as a child of the current
    // document element.
    ASSERT_EQ(doc.CreateNode("first", node, true), 0);
    ASSERT_EQ(doc.CreateNode("inside", node, false), 0);
    EXPECT_EQ(std::string(doc.GetRootNode()->Node().name()), "first");
    EXPECT_TRUE(doc.GetRootNode()->Node().child("inside"));
    // true again replaces the document element together with its children, so "inside" disappears,
    // as the ToString below shows.
    ASSERT_EQ(doc.CreateNode("second", node, true), 0);
    EXPECT_EQ(std::string(doc.GetRootNode()->Node().name()), "second");
    // An empty element is serialised self-closed with a space before the slash.
    EXPECT_EQ(doc.ToString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<second />\n");
}

// Children made by the factory store exactly as children made one by one,
// and read, change and select the same way.
TEST_F(ZnXml, ChildFactoryWritesTheSameDocument) {
    // The rows include an empty text and a text that needs escaping, so both paths must match the
    // plain construction.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"0", "12.3"}, {"1", ""}, {"2", "a<b & c"}};
    CZnXml plain(kDeclaration);
    CZnXml made(kDeclaration);
    std::unique_ptr<CZnXmlNode> plainRoot, madeRoot, plainParent, madeParent;
    ASSERT_EQ(plain.CreateNode("variables", plainRoot, true), 0);
    ASSERT_EQ(made.CreateNode("variables", madeRoot, true), 0);
    for (const auto& [ipa, text] : rows) {
        std::unique_ptr<CZnXmlNode> child;
        ASSERT_EQ(plainRoot->CreateChildNode("parval", child), 0);
        ASSERT_EQ(child->SetNodeAttribute("ipa", ipa), 0);
        ASSERT_EQ(child->SetNodeValue(text), 0);
    }
    {
        // The factory is bound to the parent, the element name and the key attribute, and Create
        // refills the same child cursor on each call; it lives in its own block, so it is gone
        // before the documents are compared.
        CZnXmlChildFactory factory(*madeRoot, "parval", "ipa");
        CZnXmlNode child;
        for (const auto& [ipa, text] : rows) {
            ASSERT_EQ(factory.Create(ipa, text, child), 0);
            EXPECT_EQ(child.NodeValue(), text);
            EXPECT_EQ(child.NodeAttribute("ipa"), ipa);
        }
    }
    // Both documents must serialise to the same bytes.
    EXPECT_EQ(made.ToString(), plain.ToString());

    CZnXmlNode cursor(*madeRoot);
    // The predicate compares against the unescaped text, as stored in the tree.
    ASSERT_EQ(cursor.GoToXPath("//parval[. = 'a<b & c']"), 0);
    EXPECT_EQ(cursor.NodeAttribute("ipa"), "2");
    ASSERT_EQ(cursor.SetNodeValue("changed"), 0);
    EXPECT_EQ(cursor.NodeValue(), "changed");
    ASSERT_EQ(cursor.GoToXPath("//parval[@ipa = '0']"), 0);
    // Setting an empty value leaves an empty element, which is serialised self-closed, as the
    // expected text shows.
    ASSERT_EQ(cursor.SetNodeValue(""), 0);
    ASSERT_EQ(cursor.GoToXPath("//parval[@ipa = '1']"), 0);
    ASSERT_EQ(cursor.SetNodeValue("now set"), 0);
    // The expected serialisation indents with tabs and ends each line with a newline.
    EXPECT_EQ(made.ToString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<variables>\n"
                               "\t<parval ipa=\"0\" />\n\t<parval ipa=\"1\">now set</parval>\n"
                               "\t<parval ipa=\"2\">changed</parval>\n</variables>\n");
}

} // namespace

#include "support/xml/znxml.h"

#include "support/utf8.h"
#include "support/whole_file.h"
#include "support/xml/xml_encoding.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

struct CStringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// The folder part of a path ("." when there is none) and the file name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// Where a store really writes: through a symbolic link to the file it names,
// so the link stays a link.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return path;
}

// An existing target must be a file we may write; a missing one is fine.
bool TargetAcceptable(const std::string& target, struct stat& st, bool& exists) {
    exists = stat(target.c_str(), &st) == 0;
    if (!exists)
        return errno == ENOENT;
    return !S_ISDIR(st.st_mode) && access(target.c_str(), W_OK) == 0;
}

bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A character reference can name what UTF-8 cannot carry (&#xD800;), which the
// library writes as the bytes of a surrogate; such text is mended so that the
// document holds UTF-8 only.
template <typename T> void MendUtf8(T item) {
    const char* value = item.value();
    if (support::IsValidUtf8(value))
        return;
    std::string mended;
    support::AppendValidUtf8(mended, value);
    item.set_value(mended.c_str());
}

void MendDocumentUtf8(pugi::xml_node root) {
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.value()[0] != '\0')
            MendUtf8(node);
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
            MendUtf8(a);
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling() && node != root)
            node = node.parent();
        if (!node || node == root)
            break;
        node = node.next_sibling();
    }
}

void AppendText(pugi::xml_node node, std::string& out) {
    // An element may hold its text itself (see CZnXmlChildFactory).
    out += node.value();
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        return;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        AppendText(child, out);
}

// A new temporary file beside the real target of `path`, from which a finished
// document is renamed into place. False when the path cannot take a document.
struct TempBeside {
    std::string target, folder, temp;
    struct stat st {};
    bool exists = false;
    int fd = -1;
};

bool OpenTempBeside(const std::string& path, TempBeside& t) {
    if (path.empty())
        return false;
    t.target = ResolveTarget(path);
    if (!TargetAcceptable(t.target, t.st, t.exists))
        return false;
    auto [folder, name] = SplitPath(t.target);
    t.folder = folder;
    t.temp = folder + "/." + name + ".XXXXXX";
    t.fd = mkstemp(t.temp.data());
    return t.fd >= 0;
}

// An existing file in a folder that takes no new file (the user may write the
// file but not the folder) is written in place: the same file, so its owner
// and its links stay. Room for the whole document is claimed first, so a full
// disk is found before the old content is touched.
bool WritableInPlace(const TempBeside& t) {
    return t.exists && S_ISREG(t.st.st_mode) && access(t.target.c_str(), W_OK) == 0;
}

bool StoreInPlace(const std::string& target, const std::string& text) {
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && static_cast<size_t>(st.st_size) < text.size()) {
        const int claimed = posix_fallocate(fd, 0, static_cast<off_t>(text.size()));
        ok = claimed == 0 || claimed == EOPNOTSUPP || claimed == EINVAL;
    }
    ok = ok && WriteAll(fd, text) && ftruncate(fd, static_cast<off_t>(text.size())) == 0 && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

} // namespace

// ---------------------------------------------------------------------------
// CZnXml

CZnXml::CZnXml(const std::string& declarationAttributes) : m_declaration(declarationAttributes) {
    pugi::xml_document probe;
    const std::string text = "<?xml " + declarationAttributes + "?><x/>";
    const auto parsed = probe.load_string(text.c_str(), pugi::parse_default | pugi::parse_declaration);
    m_ready = parsed && probe.first_child().type() == pugi::node_declaration &&
              probe.first_child().first_attribute();
    if (m_ready)
        AddDeclaration();
}

CZnXml::~CZnXml() = default;

void CZnXml::AddDeclaration() {
    pugi::xml_document probe;
    const std::string text = "<?xml " + m_declaration + "?><x/>";
    probe.load_string(text.c_str(), pugi::parse_default | pugi::parse_declaration);
    pugi::xml_node decl = m_doc.prepend_child(pugi::node_declaration);
    for (pugi::xml_attribute a : probe.first_child().attributes())
        decl.append_attribute(a.name()) = a.value();
}

ZnXmlRetc CZnXml::Load(const std::string& path) {
    if (!m_ready)
        return ZNXML_NOT_READY;
    std::string bytes;
    support::EXmlEncoding encoding = support::EXmlEncoding::Utf8;
    if (support::ReadWholeFile(path, kMaxDocumentBytes, bytes) != support::EWholeFile::Read ||
        !support::DecodeXmlToUtf8(bytes, encoding)) {
        m_doc.reset();
        AddDeclaration();
        return ZNXML_NOT_LOADED;
    }
    const pugi::xml_encoding given =
        encoding == support::EXmlEncoding::Unicode ? pugi::encoding_auto : pugi::encoding_utf8;
    if (!m_doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_declaration,
                           given)) {
        m_doc.reset();
        AddDeclaration();
        return ZNXML_NOT_LOADED;
    }
    MendDocumentUtf8(m_doc);
    pugi::xml_node declaration = m_doc.first_child();
    if (declaration.type() != pugi::node_declaration) {
        AddDeclaration();
    } else if (pugi::xml_attribute label = declaration.attribute("encoding")) {
        // The text is UTF-8 now; a stored copy must not claim otherwise.
        label.set_value("UTF-8");
    }
    return ZNXML_OK;
}

std::string CZnXml::ToString() const {
    CStringWriter writer;
    m_doc.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    return writer.text;
}

ZnXmlRetc CZnXml::CheckWritable(const std::string& path) const {
    if (!m_ready)
        return ZNXML_NOT_READY;
    // The store renames a new file into the folder, so the folder must take one.
    TempBeside t;
    if (!OpenTempBeside(path, t))
        return WritableInPlace(t) ? ZNXML_OK : ZNXML_NOT_WRITABLE;
    close(t.fd);
    unlink(t.temp.c_str());
    return ZNXML_OK;
}

ZnXmlRetc CZnXml::Store(const std::string& path) const {
    if (!m_ready)
        return ZNXML_NOT_READY;
    TempBeside t;
    if (!OpenTempBeside(path, t)) {
        if (!WritableInPlace(t))
            return ZNXML_NOT_WRITABLE;
        return StoreInPlace(t.target, ToString()) ? ZNXML_OK : ZNXML_NOT_WRITABLE;
    }
    const mode_t mode = t.exists ? (t.st.st_mode & 07777) : NewFileMode();
    const bool written = WriteAll(t.fd, ToString()) && fchmod(t.fd, mode) == 0 && fsync(t.fd) == 0;
    const bool closed = close(t.fd) == 0;
    if (!written || !closed || rename(t.temp.c_str(), t.target.c_str()) != 0) {
        unlink(t.temp.c_str());
        return ZNXML_NOT_WRITABLE;
    }
    // Make the rename itself durable; the file is in place either way.
    const int dirFd = open(t.folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return ZNXML_OK;
}

ZnXmlRetc CZnXml::CreateNode(const std::string& name, std::unique_ptr<CZnXmlNode>& node,
                             bool documentElement) {
    if (!m_ready)
        return ZNXML_NOT_READY;
    pugi::xml_node element;
    pugi::xml_node current = m_doc.document_element();
    if (documentElement || !current) {
        if (current)
            m_doc.remove_child(current);
        element = m_doc.append_child(name.c_str());
    } else {
        element = current.append_child(name.c_str());
    }
    if (!element)
        return ZNXML_NOT_CREATED;
    node = std::make_unique<CZnXmlNode>(element);
    return ZNXML_OK;
}

std::unique_ptr<CZnXmlNode> CZnXml::GetRootNode() const {
    const pugi::xml_node root = m_doc.document_element();
    if (!root)
        return nullptr;
    return std::make_unique<CZnXmlNode>(root);
}

// ---------------------------------------------------------------------------
// CZnXmlNode

CZnXmlNode::CZnXmlNode(pugi::xml_node node) : m_pos(node) {}

ZnXmlRetc CZnXmlNode::GoToXPath(const std::string& expression, const pugi::xpath_variable_set* vars) {
    if (!m_pos)
        return ZNXML_NOT_READY;
    pugi::xpath_node_set found;
    try {
        const pugi::xpath_query query(expression.c_str(), const_cast<pugi::xpath_variable_set*>(vars));
        if (query.return_type() != pugi::xpath_type_node_set)
            return ZNXML_BAD_EXPRESSION;
        found = query.evaluate_node_set(m_pos);
    } catch (const pugi::xpath_exception&) {
        return ZNXML_BAD_EXPRESSION;
    }
    if (found.empty())
        return ZNXML_NOT_FOUND;
    found.sort();
    auto selection = std::make_shared<const pugi::xpath_node_set>(std::move(found));
    m_pos = (*selection)[0];
    m_selection = std::move(selection);
    m_index = 0;
    m_walk = EWalk::Selection;
    return ZNXML_OK;
}

ZnXmlRetc CZnXmlNode::MoveNext() {
    switch (m_walk) {
    case EWalk::Selection:
        if (m_selection && m_index + 1 < m_selection->size()) {
            m_pos = (*m_selection)[++m_index];
            return ZNXML_OK;
        }
        return ZNXML_NOT_FOUND;
    case EWalk::Siblings:
        if (pugi::xml_node next = m_pos.node().next_sibling()) {
            m_pos = pugi::xpath_node(next);
            return ZNXML_OK;
        }
        return ZNXML_NOT_FOUND;
    case EWalk::None:
        break;
    }
    return ZNXML_NOT_FOUND;
}

ZnXmlRetc CZnXmlNode::MoveIn() {
    const pugi::xml_node child = m_pos.node() ? m_pos.node().first_child() : pugi::xml_node();
    if (!child)
        return ZNXML_NOT_FOUND;
    m_pos = pugi::xpath_node(child);
    m_walk = EWalk::Siblings;
    m_selection.reset();
    m_index = 0;
    return ZNXML_OK;
}

std::string CZnXmlNode::NodeValue() const {
    if (m_pos.attribute())
        return m_pos.attribute().value();
    std::string text;
    if (m_pos.node())
        AppendText(m_pos.node(), text);
    return text;
}

ZnXmlRetc CZnXmlNode::SetNodeValue(const std::string& value) {
    if (pugi::xml_attribute attribute = m_pos.attribute())
        return attribute.set_value(value.c_str()) ? ZNXML_OK : ZNXML_NOT_CREATED;
    pugi::xml_node node = m_pos.node();
    if (!node)
        return ZNXML_NOT_READY;
    if (node.type() != pugi::node_element)
        return node.set_value(value.c_str()) ? ZNXML_OK : ZNXML_NOT_CREATED;
    while (node.first_child())
        node.remove_child(node.first_child());
    // Into the element's own text where it has one, else into a new text node.
    if (!value.empty() || node.value()[0] != '\0')
        if (!node.text().set(value.c_str()))
            return ZNXML_NOT_CREATED;
    return ZNXML_OK;
}

std::string CZnXmlNode::NodeAttribute(const std::string& name) const {
    return m_pos.node().attribute(name.c_str()).value();
}

ZnXmlRetc CZnXmlNode::SetNodeAttribute(const std::string& name, const std::string& value) {
    pugi::xml_node node = m_pos.node();
    if (!node || node.type() != pugi::node_element)
        return ZNXML_NOT_READY;
    pugi::xml_attribute attribute = node.attribute(name.c_str());
    if (!attribute)
        attribute = node.append_attribute(name.c_str());
    return attribute && attribute.set_value(value.c_str()) ? ZNXML_OK : ZNXML_NOT_CREATED;
}

ZnXmlRetc CZnXmlNode::CreateChildNode(const std::string& name, std::unique_ptr<CZnXmlNode>& child) {
    CZnXmlNode created;
    const ZnXmlRetc result = CreateChildNode(name, created);
    if (result == ZNXML_OK)
        child = std::make_unique<CZnXmlNode>(created);
    return result;
}

ZnXmlRetc CZnXmlNode::CreateChildNode(const std::string& name, CZnXmlNode& child) {
    pugi::xml_node node = m_pos.node();
    if (!node || (node.type() != pugi::node_element && node.type() != pugi::node_document))
        return ZNXML_NOT_READY;
    const pugi::xml_node element = node.append_child(name.c_str());
    if (!element)
        return ZNXML_NOT_CREATED;
    child = CZnXmlNode(element);
    return ZNXML_OK;
}

// ---------------------------------------------------------------------------
// CZnXmlChildFactory

CZnXmlChildFactory::CZnXmlChildFactory(const CZnXmlNode& parent, const std::string& name,
                                       const std::string& attribute)
    : m_parent(parent.Node()) {
    if (!m_parent || m_parent.type() != pugi::node_element)
        return;
    // Parsed text stays in the document's own buffer, where copies can share
    // it; setting a text of its own makes the prototype carry its text itself.
    pugi::xml_document fragment;
    pugi::xml_node element = fragment.append_child(name.c_str());
    element.append_attribute(attribute.c_str());
    element.text().set("x");
    std::string text;
    struct CWriter : pugi::xml_writer {
        std::string* out;
        void write(const void* data, size_t size) override {
            out->append(static_cast<const char*>(data), size);
        }
    } writer;
    writer.out = &text;
    fragment.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
    const pugi::xml_node last = m_parent.last_child();
    if (!m_parent.append_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_embed_pcdata))
        return;
    m_prototype = last ? last.next_sibling() : m_parent.first_child();
}

CZnXmlChildFactory::~CZnXmlChildFactory() {
    if (m_prototype)
        m_parent.remove_child(m_prototype);
}

ZnXmlRetc CZnXmlChildFactory::Create(const std::string& attributeValue, const std::string& text,
                                     CZnXmlNode& child) {
    if (!m_prototype)
        return ZNXML_NOT_READY;
    pugi::xml_node created = m_parent.insert_copy_before(m_prototype, m_prototype);
    if (!created || !created.first_attribute().set_value(attributeValue.c_str()) ||
        !created.text().set(text.c_str()))
        return ZNXML_NOT_CREATED;
    child = CZnXmlNode(created);
    return ZNXML_OK;
}

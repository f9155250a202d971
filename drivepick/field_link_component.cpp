#include "drivepick/field_link_component.h"

#include "drivepick/serial_field_link.h"

#include <cctype>

namespace drivepick {

namespace {

std::string Folded(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

void CFieldLinkComponentFactory::Register(std::string_view progId, FieldLinkCreator creator)
{
    m_creators[Folded(progId)] = std::move(creator);
}

void CFieldLinkComponentFactory::Unregister(std::string_view progId)
{
    m_creators.erase(Folded(progId));
}

std::unique_ptr<IFieldLinkComponent> CFieldLinkComponentFactory::Create(std::string_view progId) const
{
    auto it = m_creators.find(Folded(progId));
    if (it == m_creators.end() || !it->second)
        return nullptr;
    try {
        return it->second();
    } catch (const std::exception&) {
        return nullptr;
    }
}

CFieldLinkComponentFactory& CFieldLinkComponentFactory::Default()
{
    static CFieldLinkComponentFactory factory = [] {
        CFieldLinkComponentFactory f;
        f.Register(kFieldLinkProgId, [] { return std::make_unique<CSerialFieldLink>(); });
        return f;
    }();
    return factory;
}

COpenLatch& COpenLatch::Process()
{
    static COpenLatch latch;
    return latch;
}

} // namespace drivepick

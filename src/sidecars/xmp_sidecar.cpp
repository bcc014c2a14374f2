#include "sidecars/xmp_sidecar.h"

#include "platform/legacy_text.h"
#include "sidecars/xmp_toolkit.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <exception>
#include <map>

namespace pelamira {

namespace {

const char kSubject[] = "Xmp.dc.subject";
const char kHierarchical[] = "Xmp.lr.hierarchicalSubject";
const char kTags[] = "Xmp.digiKam.TagsList";
const char kRating[] = "Xmp.xmp.Rating";
const char kPickLabel[] = "Xmp.digiKam.PickLabel";
const char kRejected[] = "Xmp.pelamira.Rejected";
const char kRatingBefore[] = "Xmp.pelamira.RatingBefore";
const char kPickLabelBefore[] = "Xmp.pelamira.PickLabelBefore";
const char kRejectedRating[] = "-1";
const char kRejectedPick[] = "1";

const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// What a sidecar holds once nothing is left in it: still XMP that every reader takes.
const char kEmptyPacket[] = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                            " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>\n"
                            "</x:xmpmeta>\n";
const char kRdfNamespace[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

std::string namespaceOf(const std::string& prefix)
{
    try {
        return Exiv2::XmpProperties::ns(prefix);
    } catch (const std::exception&) {
        return {};
    }
}

// exiv2 keeps one table of prefixes for the whole program, and a sidecar that binds a prefix known
// before (one of exiv2's own, such as "digiKam" or "lr", or one an earlier sidecar bound) to another
// namespace rebinds it there: every sidecar read and written after it would have its fields under
// that prefix moved into the other namespace, Pelamira's keywords among them. The first binding of
// each prefix in a run is kept. Runs under xmpLock().
class PrefixTable {
public:
    PrefixTable()
    {
        Exiv2::XmpProperties::registerNs(kPelamiraNamespace, "pelamira");
        Exiv2::Dictionary known;
        Exiv2::XmpProperties::registeredNamespaces(known);
        for (auto& [prefix, ns] : known)
            first_.emplace(prefix, ns);
        first_["pelamira"] = kPelamiraNamespace;
    }
    // After a sidecar was read: the prefixes its fields use keep their first namespaces. False
    // when one had to be put back (that sidecar's fields under it belong to another namespace).
    bool keptAfter(const Exiv2::XmpData& data)
    {
        bool kept = true;
        for (const char* own : { "dc", "lr", "digiKam", "xmp", "pelamira" })
            kept = keep(own) && kept;
        std::string last;
        for (const auto& datum : data) {
            const std::string prefix = datum.groupName();
            if (prefix != last)
                kept = keep(prefix) && kept;
            last = prefix;
        }
        return kept;
    }

private:
    bool keep(const std::string& prefix)
    {
        const std::string now = namespaceOf(prefix);
        const auto [first, added] = first_.emplace(prefix, now);
        if (added || first->second == now)
            return true;
        // A binding laid over one of exiv2's own goes; any other is bound back.
        if (!now.empty())
            Exiv2::XmpProperties::unregisterNs(now);
        if (namespaceOf(prefix) != first->second)
            Exiv2::XmpProperties::registerNs(first->second, prefix);
        return false;
    }

    std::map<std::string, std::string> first_;
};

PrefixTable& prefixTable()
{
    static PrefixTable table;
    return table;
}

void registerOwnNamespace()
{
    prefixTable();
}

// The XMP toolkit under exiv2 keeps a table of prefixes of its own, which a sidecar can lead astray
// (a prefix such as "lr" declared for another namespace exiv2 knows by another prefix): it then
// writes two namespaces under one prefix, and the sidecar would read back wrong or not at all.
// True when every namespace the packet declares has the prefix that exiv2 gives it, once.
bool declarationsAgree(const std::string& packet)
{
    std::map<std::string, std::string> declared;
    for (std::size_t at = packet.find("xmlns:"); at != std::string::npos; at = packet.find("xmlns:", at + 1)) {
        const std::size_t equals = packet.find('=', at);
        if (equals == std::string::npos || equals + 1 >= packet.size())
            return false;
        const std::string prefix = packet.substr(at + 6, equals - at - 6);
        const char quote = packet[equals + 1];
        const std::size_t end = packet.find(quote, equals + 2);
        if ((quote != '"' && quote != '\'') || end == std::string::npos)
            return false;
        const std::string ns = packet.substr(equals + 2, end - equals - 2);
        if (prefix == "x" || prefix == "rdf")
            continue;
        const auto [known, added] = declared.emplace(prefix, ns);
        if (!added && known->second != ns)
            return false;
        std::string exivPrefix;
        try {
            exivPrefix = Exiv2::XmpProperties::prefix(ns);
        } catch (const std::exception&) {
            return false;
        }
        if (exivPrefix != prefix)
            return false;
    }
    return true;
}

bool onlyBlank(std::string_view bytes)
{
    // A UTF-8 byte order mark and white space only: a sidecar with nothing in it yet.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Decodes the bytes; false when they are no XMP. An XML document without RDF in it, which the
// toolkit would take for an empty packet, is none either: writing into it would lose it.
bool decode(std::string_view bytes, Exiv2::XmpData& data)
{
    if (onlyBlank(bytes))
        return true;
    if (bytes.find(kRdfNamespace) == std::string_view::npos)
        return false;
    bool decoded = false;
    try {
        decoded = Exiv2::XmpParser::decode(data, std::string(bytes)) == 0;
    } catch (const std::exception&) {
        decoded = false;
    }
    // A sidecar that gives a known prefix another namespace is left as it is: its fields under it
    // belong to that namespace, which exiv2 cannot hold beside the first.
    const bool kept = prefixTable().keptAfter(data);
    return decoded && kept;
}

bool isArray(Exiv2::TypeId type)
{
    return type == Exiv2::xmpBag || type == Exiv2::xmpSeq || type == Exiv2::xmpAlt;
}

// The items of an array property (a plain text property counts as one item).
std::vector<std::string> itemsOf(const Exiv2::XmpData& data, const char* key)
{
    std::vector<std::string> items;
    const auto found = data.findKey(Exiv2::XmpKey(key));
    if (found == data.end())
        return items;
    if (isArray(found->typeId())) {
        for (long i = 0; i < found->count(); ++i)
            items.push_back(found->toString(i));
    } else if (found->typeId() == Exiv2::xmpText) {
        const auto& text = dynamic_cast<const Exiv2::XmpTextValue&>(found->value());
        if (text.xmpArrayType() == Exiv2::XmpValue::xaNone && text.xmpStruct() == Exiv2::XmpValue::xsNone
            && !found->toString().empty())
            items.push_back(found->toString());
    }
    return items;
}

std::optional<std::string> textOf(const Exiv2::XmpData& data, const char* key)
{
    const auto found = data.findKey(Exiv2::XmpKey(key));
    if (found == data.end())
        return std::nullopt;
    return found->toString();
}

// Takes the property out with whatever hangs below it (the items of an array of structures).
void eraseTree(Exiv2::XmpData& data, const std::string& key)
{
    for (auto it = data.begin(); it != data.end();) {
        const std::string& other = it->key();
        const bool below = other.size() > key.size() && other.compare(0, key.size(), key) == 0
            && (other[key.size()] == '[' || other[key.size()] == '/');
        if (other == key || below)
            it = data.erase(it);
        else
            ++it;
    }
}

void setItems(Exiv2::XmpData& data, const char* key, Exiv2::TypeId type, const std::vector<std::string>& items)
{
    if (items.empty()) {
        eraseTree(data, key);
        return;
    }
    const auto found = data.findKey(Exiv2::XmpKey(key));
    // An array keeps its kind (digiKam writes its tags as a Seq, others as a Bag) and its place.
    if (found != data.end() && isArray(found->typeId()))
        type = found->typeId();
    Exiv2::XmpArrayValue value(type);
    for (const std::string& item : items)
        value.read(item);
    if (found != data.end() && isArray(found->typeId())) {
        found->setValue(&value);
        return;
    }
    eraseTree(data, key);
    data.add(Exiv2::XmpKey(key), &value);
}

void setText(Exiv2::XmpData& data, const char* key, const std::optional<std::string>& text)
{
    const auto found = data.findKey(Exiv2::XmpKey(key));
    // A plain property keeps its place among the others.
    if (text && found != data.end() && found->typeId() == Exiv2::xmpText) {
        Exiv2::XmpTextValue value;
        value.read(*text);
        found->setValue(&value);
        return;
    }
    eraseTree(data, key);
    if (!text)
        return;
    Exiv2::XmpTextValue value;
    value.read(*text);
    data.add(Exiv2::XmpKey(key), &value);
}

// Pelamira's names among the keywords: the hierarchical ones below its root.
std::vector<std::string> ownNames(const std::vector<std::string>& items, char separator)
{
    const std::string prefix = std::string(kKeywordRoot) + separator;
    std::vector<std::string> names;
    for (const std::string& item : items)
        if (item.size() > prefix.size() && item.compare(0, prefix.size(), prefix) == 0)
            names.push_back(item.substr(prefix.size()));
    return names;
}

bool contains(const std::vector<std::string>& items, const std::string& item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

// The keywords of one field: those of names no longer ticked out, those of ticked names in (after
// the others, in category order); the rest stay in their order. True when anything changed.
bool putKeywords(Exiv2::XmpData& data, const char* key, Exiv2::TypeId type, const std::vector<std::string>& gone,
    const std::vector<std::string>& wanted)
{
    const std::vector<std::string> before = itemsOf(data, key);
    std::vector<std::string> after;
    for (const std::string& item : before)
        if (!contains(gone, item) && !contains(after, item))
            after.push_back(item);
    for (const std::string& item : wanted)
        if (!contains(after, item))
            after.push_back(item);
    if (after == before)
        return false;
    setItems(data, key, type, after);
    return true;
}

bool putReject(Exiv2::XmpData& data, bool rejected)
{
    const bool marked = data.findKey(Exiv2::XmpKey(kRejected)) != data.end();
    const auto rating = textOf(data, kRating);
    const auto pick = textOf(data, kPickLabel);
    bool changed = false;
    if (rejected) {
        if (!marked) {
            // What the sidecar said before the reject comes back when the reject goes.
            setText(data, kRejected, std::string("True"));
            if (rating && *rating != kRejectedRating)
                setText(data, kRatingBefore, rating);
            if (pick && *pick != kRejectedPick)
                setText(data, kPickLabelBefore, pick);
            changed = true;
        }
        if (rating != kRejectedRating) {
            setText(data, kRating, std::string(kRejectedRating));
            changed = true;
        }
        if (pick != kRejectedPick) {
            setText(data, kPickLabel, std::string(kRejectedPick));
            changed = true;
        }
        return changed;
    }
    if (!marked)
        return false;
    // A rating or label that someone changed since the reject is theirs: it stays.
    if (rating == kRejectedRating)
        setText(data, kRating, textOf(data, kRatingBefore));
    if (pick == kRejectedPick)
        setText(data, kPickLabel, textOf(data, kPickLabelBefore));
    eraseTree(data, kRejected);
    eraseTree(data, kRatingBefore);
    eraseTree(data, kPickLabelBefore);
    return true;
}

} // namespace

std::string keywordText(std::string_view name, int category)
{
    std::string text;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = utf8SequenceLength(name, at);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        const std::string_view piece = name.substr(at, length);
        at += length;
        // Control characters and the two noncharacters U+FFFE and U+FFFF are left out.
        const auto lead = static_cast<unsigned char>(piece[0]);
        if ((length == 1 && (lead < 0x20 || lead == 0x7F)) || piece == "\xEF\xBF\xBE" || piece == "\xEF\xBF\xBF")
            continue;
        text.append(piece);
    }
    if (text.empty())
        text = "分類名稱可修改_0" + std::to_string(category);
    return text;
}

SidecarEdit editSidecar(std::string_view bytes, const SidecarChoices& choices)
{
    SidecarEdit edit;
    const auto lock = xmpLock();
    registerOwnNamespace();
    Exiv2::XmpData data;
    if (!decode(bytes, data))
        return edit;
    edit.parsed = true;

    std::vector<std::string> wanted = choices.keywords;
    const auto ownBefore = [&] {
        std::vector<std::string> names = ownNames(itemsOf(data, kHierarchical), '|');
        for (std::string& name : ownNames(itemsOf(data, kTags), '/'))
            if (!contains(names, name))
                names.push_back(std::move(name));
        return names;
    }();
    std::vector<std::string> gone;
    for (const std::string& name : ownBefore)
        if (!contains(wanted, name))
            gone.push_back(name);
    const auto below = [](const std::vector<std::string>& names, char separator) {
        std::vector<std::string> keywords;
        for (const std::string& name : names)
            keywords.push_back(std::string(kKeywordRoot) + separator + name);
        return keywords;
    };
    bool changed = putKeywords(data, kSubject, Exiv2::xmpBag, gone, wanted);
    changed = putKeywords(data, kHierarchical, Exiv2::xmpBag, below(gone, '|'), below(wanted, '|')) || changed;
    changed = putKeywords(data, kTags, Exiv2::xmpSeq, below(gone, '/'), below(wanted, '/')) || changed;
    changed = putReject(data, choices.rejected) || changed;
    if (!changed)
        return edit;

    std::string packet;
    try {
        if (Exiv2::XmpParser::encode(
                packet, data, Exiv2::XmpParser::omitPacketWrapper | Exiv2::XmpParser::useCompactFormat)
            != 0)
            return SidecarEdit {};
    } catch (const std::exception&) {
        return SidecarEdit {};
    }
    if (!declarationsAgree(packet))
        return SidecarEdit {};
    if (packet.empty())
        packet = kEmptyPacket;
    if (packet.back() != '\n')
        packet += '\n';
    edit.changed = true;
    edit.bytes = kXmlDeclaration + packet;
    return edit;
}

std::optional<SidecarFields> readSidecarFields(std::string_view bytes)
{
    const auto lock = xmpLock();
    registerOwnNamespace();
    Exiv2::XmpData data;
    if (!decode(bytes, data))
        return std::nullopt;
    SidecarFields fields;
    fields.subjects = itemsOf(data, kSubject);
    fields.hierarchical = itemsOf(data, kHierarchical);
    fields.tags = itemsOf(data, kTags);
    fields.rating = textOf(data, kRating);
    fields.pickLabel = textOf(data, kPickLabel);
    fields.rejectMarked = data.findKey(Exiv2::XmpKey(kRejected)) != data.end();
    fields.properties = static_cast<std::size_t>(data.count());
    return fields;
}

} // namespace pelamira

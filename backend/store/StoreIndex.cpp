/*
 * Builds the byte keys of the store's index records and the write-batch edits that keep those
 * records in step with the documents. A key is built by appending, in order, a fixed marker, the
 * escaped collection, the escaped field, an order-preserving encoding of the value and the raw
 * document id. fieldPrefix and valuePrefix stop partway so that readers can seek to a field or to
 * one value and scan the keys under it. addEntries writes one entry per field of a new document,
 * while updateEntries compares two versions and touches only the fields whose value changed.
 */
#include "backend/store/StoreIndex.h"

#include "docmodel/Path.h"

#include <bit>
#include <cstring>

namespace backend::storeindex {
namespace {

constexpr std::string_view kIndexPrefix = "\x01idx\x01";

// Always writes 8 bytes, most significant first, so that comparing the bytes as unsigned gives
// numeric order.
void appendBigEndian(std::string& out, uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8)
        out += char((v >> shift) & 0xff);
}

std::string entryKey(std::string_view collection, std::string_view field, const docs::Value& value,
                     std::string_view id) {
    std::string key = valuePrefix(collection, field, value);
    // The id is appended without escaping. Readers recover the value by cutting off the prefix and
    // the id's length, which the record itself holds.
    key += id;
    return key;
}

} // namespace

bool isDocumentKey(std::string_view path) {
    // A document path: an even number of non-empty segments (checked here without splitting it).
    if (path.empty() || path[0] == '\x01')
        return false;
    // For example, "games/g1" has one slash, so segments is 2 and start 6 < 8, which makes it a
    // document key. "games/" fails because start reaches the end, and "a//b" or "/a" fails at the
    // empty segment.
    size_t segments = 1;
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '/')
            continue;
        if (i == start)
            return false;
        ++segments;
        start = i + 1;
    }
    return start < path.size() && segments % 2 == 0;
}

bool isIndexKey(std::string_view key) {
    return key.starts_with(kIndexPrefix);
}

bool indexedCollection(std::string_view collection) {
    // Only single-segment collections are indexed, so "games" is indexed while a nested
    // "games/g1/words" is not.
    return !collection.empty() && collection.find('/') == std::string_view::npos;
}

void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        // Each NUL becomes 00 FF and the end is 00 01, so 00 01 never occurs inside the text and
        // no encoding is a prefix of another. For example, "a" (61 00 01) sorts before "a\0" (61
        // 00 FF 00 01), which sorts before "ab" (61 62 00 01).
        out += c;
        if (c == '\0')
            out += '\xff';
    }
    out += '\0';
    out += '\x01';
}

char kindByte(docs::Value::Kind kind) {
    // Kind bytes follow the enum's declaration order, so values of different kinds sort by kind
    // first.
    return char(0x10 + int(kind));
}

void appendValue(std::string& out, const docs::Value& value) {
    out += kindByte(value.kind());
    switch (value.kind()) {
    case docs::Value::Kind::Null:
        break;
    case docs::Value::Kind::Bool:
        out += *value.boolean() ? '\x01' : '\x00';
        break;
    case docs::Value::Kind::Integer:
        // Flipping the sign bit maps the signed range onto the unsigned one in order: -1 becomes
        // 7F FF.. and 0 becomes 80 00.., so negatives sort first.
        appendBigEndian(out, uint64_t(*value.integer()) ^ (uint64_t(1) << 63));
        break;
    case docs::Value::Kind::Time:
        appendBigEndian(out, uint64_t(value.timestamp()->micros) ^ (uint64_t(1) << 63));
        break;
    case docs::Value::Kind::Real: {
        double d = *value.real();
        if (d == 0.0)
            d = 0.0; // -0.0 equals 0.0
        auto bits = std::bit_cast<uint64_t>(d);
        // Positives get the sign bit set so they sort above every negative, and negatives are
        // inverted so a larger magnitude sorts lower. For example, 1.0 (3FF0..) becomes BFF0..,
        // -1.0 becomes 400F.. and -2.0 becomes 3FFF...
        appendBigEndian(out, (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63));
        break;
    }
    case docs::Value::Kind::Text:
        appendEscaped(out, *value.text());
        break;
    case docs::Value::Kind::List:
    case docs::Value::Kind::Map: // by kind only: large values must not become large keys
        break;
    }
}

std::string fieldPrefix(std::string_view collection, std::string_view field) {
    std::string key(kIndexPrefix);
    appendEscaped(key, collection);
    appendEscaped(key, field);
    return key;
}

std::string valuePrefix(std::string_view collection, std::string_view field, const docs::Value& value) {
    std::string key = fieldPrefix(collection, field);
    appendValue(key, value);
    return key;
}

void addEntries(leveldb::WriteBatch& batch, std::string_view collection, std::string_view id,
                const docs::Map& doc) {
    // The record's value is the id, so scans get the id without parsing the key.
    for (const auto& [field, value] : doc)
        batch.Put(entryKey(collection, field, value, id), leveldb::Slice(id.data(), id.size()));
}

void updateEntries(leveldb::WriteBatch& batch, std::string_view collection, std::string_view id,
                   const docs::Map* before, const docs::Map* after) {
    // A field missing from the other version counts as different.
    auto same = [](const docs::Value* a, const docs::Value& b) { return a && *a == b; };
    if (before) {
        for (const auto& [field, value] : *before) {
            // With after null every entry is deleted, and with before null the second loop acts
            // like addEntries. When a list or map changed, the Delete and the Put hit the same
            // kind-only key, and because the batch applies them in order the entry survives.
            if (!after || !same(docs::find(*after, field), value))
                batch.Delete(entryKey(collection, field, value, id));
        }
    }
    if (after) {
        for (const auto& [field, value] : *after) {
            if (!before || !same(docs::find(*before, field), value))
                batch.Put(entryKey(collection, field, value, id), leveldb::Slice(id.data(), id.size()));
        }
    }
}

} // namespace backend::storeindex

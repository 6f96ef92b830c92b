#pragma once
// How the store lays out its records in leveldb besides the documents themselves (each stored under
// its path): index entries that let equality and ordered queries over top-level collections read
// only what they return. An index key is the collection, the field, the field's value in an
// encoding whose byte order is the values' order, and the document id; its record is the id.

#include "docmodel/Value.h"

#include <leveldb/write_batch.h>

#include <string>
#include <string_view>

namespace backend::storeindex {

// Present once every document of the top-level collections has its index entries.
inline constexpr std::string_view kIndexedMarker = "\x01meta\x01indexed";

// A document path that can be stored: the store's own keys start with a byte no path may start with.
[[nodiscard]] bool isDocumentKey(std::string_view path);
[[nodiscard]] bool isIndexKey(std::string_view key);
// Top-level collections are the large ones (games, players, presence): their fields are indexed.
[[nodiscard]] bool indexedCollection(std::string_view collection);

// Appends text so that the result sorts like the text and no encoded text is a prefix of another.
void appendEscaped(std::string& out, std::string_view text);
// Appends a value so that encoded values sort as the values do (by kind, then value). Lists and
// maps are encoded by their kind alone: readers sort and compare those values themselves.
void appendValue(std::string& out, const docs::Value& value);
// The first byte of an encoded value: its kind.
[[nodiscard]] char kindByte(docs::Value::Kind kind);

[[nodiscard]] std::string fieldPrefix(std::string_view collection, std::string_view field);
[[nodiscard]] std::string valuePrefix(std::string_view collection, std::string_view field,
                                      const docs::Value& value);

void addEntries(leveldb::WriteBatch& batch, std::string_view collection, std::string_view id,
                const docs::Map& doc);
// The entries that change when a document goes from `before` to `after` (either null when missing).
void updateEntries(leveldb::WriteBatch& batch, std::string_view collection, std::string_view id,
                   const docs::Map* before, const docs::Map* after);

} // namespace backend::storeindex

/*
 * Checks that DocumentCache's charged() figure stays within 25% of the bytes the heap grew by
 * while the cache was filled, for six document shapes. Each shape is tried twice: once decoded
 * from JSON, as the store reads documents, and once built directly, as a commit hands them over.
 * Heap use is read through glibc's mallinfo2. Everything not owned by the cache, such as records
 * and paths, is built before the first reading, so the measured growth is only the documents being
 * stored. A run whose allocator glibc cannot see still fills the cache but skips the comparison.
 */
#include "backend/store/StoreCache.h"
#include "docmodel/Json.h"

#include <QTest>

#include <malloc.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using backend::storeimpl::DocumentCache;
using docs::List;
using docs::Map;
using docs::Value;

// QFETCH of the "make" column needs std::function<Map(int)> registered as a metatype.
Q_DECLARE_METATYPE(std::function<Map(int)>)

namespace {

// What the main thread's allocations hold now, headers and mapped blocks included.
size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    // uordblks counts bytes in arena chunks in use; hblkhd counts blocks served by mmap, which
    // large documents can need.
    return info.uordblks + info.hblkhd;
}

// Builds a text of exactly `length` characters, "t" plus the number, then padded with 'x' or cut
// short: text(7, 5) is "t7xxx".
std::string text(int i, size_t length) {
    std::string out = "t" + std::to_string(i);
    out.resize(length, 'x');
    return out;
}

} // namespace

// The cache's budget bounds the host's memory only as far as its charge matches what its documents
// really hold; measured with glibc's own count of the bytes in use.
class TstStoreCache : public QObject {
    Q_OBJECT

private slots:
    void chargeMatchesHeldMemory_data();
    void chargeMatchesHeldMemory();
};

void TstStoreCache::chargeMatchesHeldMemory_data() {
    QTest::addColumn<std::function<Map(int)>>("make");
    QTest::addColumn<int>("documents");
    QTest::addColumn<bool>("written");

    // Each shape pairs a document maker with a document count, so that every row's total is large
    // enough to measure against allocator noise.
    const std::vector<std::pair<const char*, std::pair<std::function<Map(int)>, int>>> shapes = {
        {"small fields",
         {[](int i) {
              return Map{{"name", "p" + std::to_string(i)}, {"score", i}, {"active", true}};
          },
          4000}},
        {"long texts",
         {[](int i) {
              return Map{{"bio", text(i, 200)}, {"country", text(i, 40)}, {"mail", text(i, 30)}};
          },
          1000}},
        {"nested maps",
         {[](int i) {
              Map inner;
              for (int k = 0; k < 10; ++k)
                  inner.emplace("field" + std::to_string(k), Map{{"at", k}, {"who", text(i, 24)}});
              return Map{{"inner", inner}, {"n", i}};
          },
          300}},
        {"lists of numbers",
         {[](int i) {
              List numbers;
              for (int k = 0; k < 500; ++k)
                  numbers.emplace_back(i * 1000 + k);
              return Map{{"numbers", numbers}};
          },
          200}},
        {"large: a game's words",
         {[](int i) {
              Map words;
              for (int k = 0; k < 5000; ++k)
                  words.emplace(text(k, 12) + std::to_string(i),
                                Map{{"score", k % 90}, {"rank", k}, {"percent", 0.5 * k}});
              return Map{{"words", words}};
          },
          4}},
        {"large: a list of texts",
         {[](int i) {
              List items;
              for (int k = 0; k < 20000; ++k)
                  items.emplace_back(text(i + k, 20));
              return Map{{"items", items}};
          },
          4}},
    };
    for (const auto& [name, shape] : shapes) {
        // Every shape becomes two rows, "<name>, read" and "<name>, written", so twelve rows in
        // all.
        QTest::newRow((std::string(name) + ", read").c_str()) << shape.first << shape.second << false;
        QTest::newRow((std::string(name) + ", written").c_str()) << shape.first << shape.second << true;
    }
}

void TstStoreCache::chargeMatchesHeldMemory() {
    QFETCH(std::function<Map(int)>, make);
    QFETCH(int, documents);
    QFETCH(bool, written);

    // Probes whether mallinfo2 sees this allocator. A 4096-byte block must raise the count by at
    // least that much, which fails when a sanitizer replaces malloc.
    bool counted = false;
    {
        const size_t before = heapInUse();
        // The volatile pointer keeps the malloc and free pair from being optimised away.
        void* volatile probe = std::malloc(4096);
        counted = heapInUse() >= before + 4096;
        std::free(probe);
    }

    // Read documents are decoded from their records, as the store reads them; written ones are
    // built in place, as a commit hands them over.
    std::vector<std::string> records;
    std::vector<std::string> paths;
    // Paths and JSON records are made here, before the heap is first read, so their memory does
    // not count as held by the cache.
    for (int i = 0; i < documents; ++i) {
        paths.push_back("players/player-number-" + std::to_string(i));
        if (!written)
            records.push_back(docs::toJson(Value(make(i))));
    }

    // A budget of 2^34 bytes, far above any row's total.
    DocumentCache cache(size_t(1) << 34);
    const size_t before = heapInUse();
    for (int i = 0; i < documents; ++i) {
        // A decoded document is moved out of the parsed value, so the copy that is kept is the one
        // the parser allocated.
        Map doc = written ? make(i) : std::move(*docs::fromJson(records[size_t(i)])->map());
        cache.put(paths[size_t(i)], std::make_shared<const Map>(std::move(doc)));
    }
    // Under a sanitizer the cache is still filled, for its checks, but cannot be weighed.
    if (!counted)
        QSKIP("glibc does not count this allocator's blocks (a sanitizer's)");
    const double held = double(heapInUse() - before);
    const double charged = double(cache.charged());

    // Both limits are strict, 25% either side. For example, 1,000,000 held bytes pass only with a
    // charge between 750,000 and 1,250,000.
    QVERIFY2(charged > 0.75 * held && charged < 1.25 * held,
             qPrintable(QStringLiteral("charged %1 bytes for %2 held").arg(charged).arg(held)));
}

QTEST_GUILESS_MAIN(TstStoreCache)
#include "tst_storecache.moc"

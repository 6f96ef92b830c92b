#pragma once
// A document store the test writes to directly. Reads, queries and listeners behave as in the app
// (an in-memory host store behind the app's LocalDocumentStore): every result arrives later
// through the event loop, so wait with QTRY_COMPARE or QCoreApplication::processEvents().
//
//   FakeDocumentStore store;
//   store.setDocument("users/u1", {{"username", "ann"}});
//   store.emitListenerError("users/u1", "offline");   // every listener on that path gets the error
//   store.failNextRead("offline");                    // the next getDocument/getDocuments fails
//   QCOMPARE(store.readLog(), QStringList{"users/u1/statssummary/statssummary"});

#include "platform/DocumentStore.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace backend {
class Store;
}

namespace platform {
class LocalDocumentStore;
class MainThreadPoster;
} // namespace platform

namespace lexaro::test {

class FakeDocumentStore final : public platform::DocumentStore {
public:
    FakeDocumentStore();
    ~FakeDocumentStore() override;

    platform::ListenerRegistration addDocumentListener(const QString& path,
                                                       platform::DocumentCallback callback) override;
    platform::ListenerRegistration addQueryListener(const platform::Query& query,
                                                    platform::QueryCallback callback) override;
    void getDocument(const QString& path, platform::DocumentCallback callback) override;
    void getDocuments(const platform::Query& query, platform::QueryCallback callback) override;

    // Direct writes; false (and a warning) for an invalid path.
    bool setDocument(const QString& path, const docs::Map& data);
    bool mergeDocument(const QString& path, const docs::Map& fields);
    bool removeDocument(const QString& path);
    // The store behind, for several writes in one commit.
    [[nodiscard]] backend::Store& backendStore() { return *store_; }

    // The next one-shot read delivers this error instead of its result.
    void failNextRead(const QString& message);
    // Delivers an error to every active listener on this document path or query collection.
    // The listeners stay registered.
    void emitListenerError(const QString& pathOrCollection, const QString& message);
    // Active listeners, all of them or those on one document path or query collection.
    [[nodiscard]] int activeListenerCount(const QString& pathOrCollection = {}) const;
    // The document path or query collection of every one-shot read, in order.
    [[nodiscard]] const QStringList& readLog() const { return reads_; }
    // One-shot reads not yet answered and active listeners not yet given their first snapshot.
    [[nodiscard]] int pendingDeliveryCount() const;

private:
    struct Listener {
        QString target;
        std::shared_ptr<bool> alive;
        std::shared_ptr<bool> delivered;
        platform::DocumentCallback onDocument;
        platform::QueryCallback onQuery;
    };
    std::optional<platform::StoreError> takeReadFailure();
    platform::ListenerRegistration track(const QString& target, platform::ListenerRegistration inner,
                                         Listener listener);

    std::unique_ptr<backend::Store> store_;
    std::unique_ptr<platform::LocalDocumentStore> local_;
    std::unique_ptr<platform::MainThreadPoster> poster_;
    std::vector<Listener> listeners_;
    std::optional<QString> nextReadFailure_;
    QStringList reads_;
    std::shared_ptr<int> unansweredReads_ = std::make_shared<int>(0);
};

} // namespace lexaro::test

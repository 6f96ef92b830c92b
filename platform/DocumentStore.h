#pragma once
// The read-only document store as the app sees it: references by path, queries, realtime
// listeners with removable registrations and one-shot reads. Results are always delivered later
// on the main thread through the event loop: never inside the registering call, never after remove().

#include "docmodel/Value.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

struct DocumentSnapshot {
    QString path;
    QString id;
    bool exists = false;
    docs::Map data; // empty when the document does not exist
    // What the listener's reader made of this snapshot (see addReadDocumentListener), or null.
    std::shared_ptr<const void> read;
};

struct StoreError {
    QString message; // what "Error getting documents: " is followed by in the log
};

using DocumentCallback =
    std::function<void(const DocumentSnapshot& snapshot, const std::optional<StoreError>& error)>;
// Work a listener wants done on each snapshot before it is delivered, such as building records
// from a large document. It only reads the snapshot, and a store may run it on another thread.
using SnapshotReader = std::function<std::shared_ptr<const void>(const DocumentSnapshot& snapshot)>;
using QueryCallback = std::function<void(const std::vector<DocumentSnapshot>& documents,
                                         const std::optional<StoreError>& error)>;

class Query {
public:
    explicit Query(QString collectionPath) : collection_(std::move(collectionPath)) {}
    [[nodiscard]] Query whereEqualTo(const QString& field, docs::Value value) const {
        Query q = *this;
        q.equal_.emplace_back(field, std::move(value));
        return q;
    }
    [[nodiscard]] Query orderByDescending(const QString& field) const {
        Query q = *this;
        q.orderBy_ = field;
        return q;
    }
    [[nodiscard]] Query limit(int n) const {
        Query q = *this;
        q.limit_ = n;
        return q;
    }
    [[nodiscard]] const QString& collection() const { return collection_; }
    [[nodiscard]] const std::vector<std::pair<QString, docs::Value>>& equalFilters() const { return equal_; }
    [[nodiscard]] const std::optional<QString>& orderByField() const { return orderBy_; }
    [[nodiscard]] std::optional<int> limitCount() const { return limit_; }

private:
    QString collection_;
    std::vector<std::pair<QString, docs::Value>> equal_;
    std::optional<QString> orderBy_;
    std::optional<int> limit_;
};

// A listener's registration. Copies share one registration; remove() is idempotent and takes
// effect at once: no snapshot is delivered after it returns.
class ListenerRegistration {
public:
    ListenerRegistration() = default;
    explicit ListenerRegistration(std::function<void()> remover)
        : state_(std::make_shared<State>(State{std::move(remover)})) {}
    void remove() {
        if (state_ && state_->remover) {
            auto r = std::move(state_->remover);
            state_->remover = nullptr;
            r();
        }
    }
    [[nodiscard]] bool isActive() const { return state_ && state_->remover; }

private:
    struct State {
        std::function<void()> remover;
    };
    std::shared_ptr<State> state_;
};

class DocumentStore {
public:
    virtual ~DocumentStore() = default;
    // An invalid path (or a query on a non-collection path) is delivered as an error, later.
    virtual ListenerRegistration addDocumentListener(const QString& path, DocumentCallback callback) = 0;
    virtual ListenerRegistration addQueryListener(const Query& query, QueryCallback callback) = 0;
    // A document listener whose snapshots come with `reader`'s result in `read` (errors without).
    // Here the reader runs on the main thread just before the callback; a store that decodes
    // listener results on a thread of its own runs it there.
    virtual ListenerRegistration addReadDocumentListener(const QString& path, SnapshotReader reader,
                                                         DocumentCallback callback) {
        return addDocumentListener(
            path, [reader = std::move(reader), callback = std::move(callback)](
                      const DocumentSnapshot& snapshot, const std::optional<StoreError>& error) {
                if (error) {
                    callback(snapshot, error);
                    return;
                }
                DocumentSnapshot withRead = snapshot;
                withRead.read = reader(snapshot);
                callback(withRead, error);
            });
    }
    virtual void getDocument(const QString& path, DocumentCallback callback) = 0;
    virtual void getDocuments(const Query& query, QueryCallback callback) = 0;
};

} // namespace platform

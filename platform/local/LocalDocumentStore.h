#pragma once
// The app's read-only document store over the local host's store. Snapshots and errors come back
// on the main thread through the event loop, and are dropped when their registration was removed
// in the meantime. Create and use on the main thread; the host's store must outlive it.

#include "platform/DocumentStore.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace backend {
class Store;
struct Query;
} // namespace backend

namespace platform {

class LocalDocumentStore final : public DocumentStore {
public:
    explicit LocalDocumentStore(backend::Store& store);
    ~LocalDocumentStore() override;
    LocalDocumentStore(const LocalDocumentStore&) = delete;
    LocalDocumentStore& operator=(const LocalDocumentStore&) = delete;

    ListenerRegistration addDocumentListener(const QString& path, DocumentCallback callback) override;
    ListenerRegistration addQueryListener(const Query& query, QueryCallback callback) override;
    void getDocument(const QString& path, DocumentCallback callback) override;
    void getDocuments(const Query& query, QueryCallback callback) override;

private:
    struct State;
    static ListenerRegistration registration(const std::weak_ptr<State>& weak, std::shared_ptr<bool> alive,
                                             uint64_t id);
    std::shared_ptr<State> state_;
};

// The host's form of a query; nullopt with *error when it cannot be asked (a negative limit).
[[nodiscard]] std::optional<backend::Query> toBackendQuery(const Query& query, QString* error);

} // namespace platform

#pragma once
// The app's read-only document store over a network game host. All listeners share one stream;
// each target gets its whole result first and then only what changed. When the stream is lost the
// store reconnects with growing pauses, adds its targets again, and delivers a snapshot again only
// when it differs from the last one delivered. Every call carries the session; the stream opens
// only with one, and again for each new account, so it never reads on for the previous one.
// Results come back on the main thread, never after remove(). Create and use on the main thread.

#include "platform/DocumentStore.h"

#include <chrono>
#include <memory>

namespace platform {

class NetConnection;

class NetDocumentStore final : public DocumentStore {
public:
    explicit NetDocumentStore(std::shared_ptr<NetConnection> connection);
    ~NetDocumentStore() override;
    NetDocumentStore(const NetDocumentStore&) = delete;
    NetDocumentStore& operator=(const NetDocumentStore&) = delete;

    ListenerRegistration addDocumentListener(const QString& path, DocumentCallback callback) override;
    ListenerRegistration addQueryListener(const Query& query, QueryCallback callback) override;
    // The reader runs on the decoder thread.
    ListenerRegistration addReadDocumentListener(const QString& path, SnapshotReader reader,
                                                 DocumentCallback callback) override;
    void getDocument(const QString& path, DocumentCallback callback) override;
    void getDocuments(const Query& query, QueryCallback callback) override;

    // The pause before the n-th reconnection in a row (n from 0): doubling from 250 ms up to 15 s.
    [[nodiscard]] static std::chrono::milliseconds reconnectDelay(int attempt);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace platform

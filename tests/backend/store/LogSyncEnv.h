#pragma once
// A leveldb file system on the machine's own whose syncs of logs first go through beforeLogSync(),
// where a test makes them fail or wait, as a failing or slow disk's would.

#include <leveldb/env.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class LogSyncEnv : public leveldb::EnvWrapper {
public:
    LogSyncEnv() : EnvWrapper(leveldb::Env::Default()) {}

    leveldb::Status NewWritableFile(const std::string& f, leveldb::WritableFile** r) override {
        leveldb::WritableFile* real = nullptr;
        leveldb::Status s = target()->NewWritableFile(f, &real);
        if (s.ok())
            *r = new File(*this, f, real);
        return s;
    }

protected:
    // The sync of the log `name` goes on to the disk when this returns OK; otherwise it fails so.
    virtual leveldb::Status beforeLogSync(const std::string& name) = 0;

private:
    class File final : public leveldb::WritableFile {
    public:
        File(LogSyncEnv& env, std::string name, leveldb::WritableFile* real)
            : env_(env), name_(std::move(name)), real_(real) {}
        leveldb::Status Append(const leveldb::Slice& data) override { return real_->Append(data); }
        leveldb::Status Flush() override { return real_->Flush(); }
        leveldb::Status Close() override { return real_->Close(); }
        leveldb::Status Sync() override {
            if (name_.ends_with(".log"))
                if (leveldb::Status s = env_.beforeLogSync(name_); !s.ok())
                    return s;
            return real_->Sync();
        }

    private:
        LogSyncEnv& env_;
        std::string name_;
        std::unique_ptr<leveldb::WritableFile> real_;
    };
};

// A file system whose syncs of logs wait, once held, until the test lets them go, one at a time or
// all: a slow disk that the test can stop in the middle of a commit's synced write.
class HeldSyncEnv final : public LogSyncEnv {
public:
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
        arrived_ = 0;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // While held: lets the sync waiting, or the next to come, go on.
    void letOneGo() {
        {
            std::lock_guard lock(mutex_);
            ++passes_;
        }
        changed_.notify_all();
    }
    // Returns once `n` syncs have come since hold().
    void waitForSyncs(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return arrived_ >= n; });
    }

protected:
    leveldb::Status beforeLogSync(const std::string&) override {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_ || passes_ > 0; });
        if (held_)
            --passes_;
        return leveldb::Status::OK();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int arrived_ = 0;
    int passes_ = 0;
};

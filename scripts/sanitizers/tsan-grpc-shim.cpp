// Preloaded into the ThreadSanitizer runs of scripts/check-sanitizers.sh only. Debian's gRPC and
// abseil are not instrumented, so ThreadSanitizer cannot see the ordering they give: a job handed
// to another thread through a completion queue, or data guarded by an absl::Mutex inside gRPC. Each
// function here calls the library's own and tells ThreadSanitizer the ordering that call makes.
// Built without the sanitizer; the __tsan_* entry points come from the instrumented program.

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" {
void __tsan_acquire(void* addr) __attribute__((weak));
void __tsan_release(void* addr) __attribute__((weak));
}

namespace {

void acquire(void* addr) {
    if (__tsan_acquire && addr)
        __tsan_acquire(addr);
}

void release(void* addr) {
    if (__tsan_release && addr)
        __tsan_release(addr);
}

template <class F> F next(const char* symbol) {
    void* f = dlsym(RTLD_NEXT, symbol);
    if (!f) {
        std::fprintf(stderr, "tsan-grpc-shim: %s not found\n", symbol);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

// grpc_event and gpr_timespec as grpc/impl/codegen/grpc_types.h and gpr_types.h lay them out.
struct Timespec {
    int64_t tv_sec;
    int32_t tv_nsec;
    int clock_type;
};
struct Event {
    int type; // GRPC_OP_COMPLETE is 2
    int success;
    void* tag;
};
constexpr int kOpComplete = 2;
constexpr int kCallbackQueue = 2; // grpc_cq_completion_type GRPC_CQ_CALLBACK

void none(void* /*addr*/) {}

} // namespace

// A completion queue hands a tag from the thread that started or finished the operation to the
// thread that takes it from the queue.
extern "C" int grpc_call_start_batch(void* call, const void* ops, size_t nops, void* tag, void* reserved) {
    static auto real = next<int (*)(void*, const void*, size_t, void*, void*)>("grpc_call_start_batch");
    release(tag);
    return real(call, ops, nops, tag, reserved);
}

extern "C" int grpc_server_request_call(void* server, void* call, void* details, void* metadata,
                                        void* cqBound, void* cqNotify, void* tag) {
    static auto real =
        next<int (*)(void*, void*, void*, void*, void*, void*, void*)>("grpc_server_request_call");
    release(tag);
    return real(server, call, details, metadata, cqBound, cqNotify, tag);
}

extern "C" int grpc_server_request_registered_call(void* server, void* method, void* call, void* deadline,
                                                   void* metadata, void* payload, void* cqBound,
                                                   void* cqNotify, void* tag) {
    static auto real = next<int (*)(void*, void*, void*, void*, void*, void*, void*, void*, void*)>(
        "grpc_server_request_registered_call");
    release(tag);
    return real(server, method, call, deadline, metadata, payload, cqBound, cqNotify, tag);
}

extern "C" Event grpc_completion_queue_next(void* cq, Timespec deadline, void* reserved) {
    static auto real = next<Event (*)(void*, Timespec, void*)>("grpc_completion_queue_next");
    Event e = real(cq, deadline, reserved);
    if (e.type == kOpComplete)
        acquire(e.tag);
    return e;
}

extern "C" Event grpc_completion_queue_pluck(void* cq, void* tag, Timespec deadline, void* reserved) {
    static auto real = next<Event (*)(void*, void*, Timespec, void*)>("grpc_completion_queue_pluck");
    Event e = real(cq, tag, deadline, reserved);
    if (e.type == kOpComplete)
        acquire(e.tag);
    return e;
}

// grpc_cq_end_op(grpc_completion_queue*, void* tag, absl::Status, done, done_arg, storage, bool): the
// Status travels by address, as the ABI passes a class with a destructor. An alarm's tag is released
// here; on a callback queue the finishing thread also takes the starter's ordering before it runs
// the callback or hands it to gRPC's executor (whose queue the absl::Mutex functions below show).
extern "C" void
shimEndOp(void* cq, void* tag, void* status, void* done, void* doneArg, void* storage, bool internal) __asm__(
    "_Z14grpc_cq_end_opP21grpc_completion_queuePvN4absl7debian36StatusEPFvS1_P18grpc_cq_completionES1_S6_b");
extern "C" void shimEndOp(void* cq, void* tag, void* status, void* done, void* doneArg, void* storage,
                          bool internal) {
    static auto real = next<void (*)(void*, void*, void*, void*, void*, void*, bool)>(
        "_Z14grpc_cq_end_opP21grpc_completion_queuePvN4absl7debian36StatusEPFvS1_P18grpc_cq_completionES1_S6_"
        "b");
    static auto type = next<int (*)(void*)>("_Z27grpc_get_cq_completion_typeP21grpc_completion_queue");
    if (type(cq) == kCallbackQueue)
        acquire(tag);
    release(tag);
    real(cq, tag, status, done, doneArg, storage, internal);
}

// absl::Mutex, which gpr_mu and gRPC's own locks are: a lock acquires what the last unlock released.
#define LEXARO_MUTEX_SHIM(name, symbol, before, after)                                                       \
    extern "C" void name(void* mu) __asm__(symbol);                                                          \
    extern "C" void name(void* mu) {                                                                         \
        static auto real = next<void (*)(void*)>(symbol);                                                    \
        before(mu);                                                                                          \
        real(mu);                                                                                            \
        after(mu);                                                                                           \
    }
LEXARO_MUTEX_SHIM(shimLock, "_ZN4absl7debian35Mutex4LockEv", none, acquire)
LEXARO_MUTEX_SHIM(shimReaderLock, "_ZN4absl7debian35Mutex10ReaderLockEv", none, acquire)
LEXARO_MUTEX_SHIM(shimUnlock, "_ZN4absl7debian35Mutex6UnlockEv", release, none)
LEXARO_MUTEX_SHIM(shimReaderUnlock, "_ZN4absl7debian35Mutex12ReaderUnlockEv", release, none)

#define LEXARO_TRYLOCK_SHIM(name, symbol)                                                                    \
    extern "C" bool name(void* mu) __asm__(symbol);                                                          \
    extern "C" bool name(void* mu) {                                                                         \
        static auto real = next<bool (*)(void*)>(symbol);                                                    \
        const bool locked = real(mu);                                                                        \
        if (locked)                                                                                          \
            acquire(mu);                                                                                     \
        return locked;                                                                                       \
    }
LEXARO_TRYLOCK_SHIM(shimTryLock, "_ZN4absl7debian35Mutex7TryLockEv")
LEXARO_TRYLOCK_SHIM(shimReaderTryLock, "_ZN4absl7debian35Mutex13ReaderTryLockEv")

// absl::CondVar waits give the mutex up and take it back inside the library. Durations and times
// are 16-byte values passed in two registers.
extern "C" void shimWait(void* cv, void* mu) __asm__("_ZN4absl7debian37CondVar4WaitEPNS0_5MutexE");
extern "C" void shimWait(void* cv, void* mu) {
    static auto real = next<void (*)(void*, void*)>("_ZN4absl7debian37CondVar4WaitEPNS0_5MutexE");
    release(mu);
    real(cv, mu);
    acquire(mu);
}

#define LEXARO_TIMED_WAIT_SHIM(name, symbol)                                                                 \
    extern "C" bool name(void* cv, void* mu, uint64_t a, uint64_t b) __asm__(symbol);                        \
    extern "C" bool name(void* cv, void* mu, uint64_t a, uint64_t b) {                                       \
        static auto real = next<bool (*)(void*, void*, uint64_t, uint64_t)>(symbol);                         \
        release(mu);                                                                                         \
        const bool timedOut = real(cv, mu, a, b);                                                            \
        acquire(mu);                                                                                         \
        return timedOut;                                                                                     \
    }
LEXARO_TIMED_WAIT_SHIM(shimWaitWithTimeout,
                       "_ZN4absl7debian37CondVar15WaitWithTimeoutEPNS0_5MutexENS0_8DurationE")
LEXARO_TIMED_WAIT_SHIM(shimWaitWithDeadline,
                       "_ZN4absl7debian37CondVar16WaitWithDeadlineEPNS0_5MutexENS0_4TimeE")

// A callback reactor's call (grpc::internal::ServerCallbackCall, grpcpp/support/server_callback.h:
// a virtual table, then its cancel-condition and outstanding-callback counters) runs OnDone once
// its count of outstanding callbacks reaches zero, and OnCancel once its cancel conditions do. The
// count is an acq_rel atomic, but some of its decrements are compiled into the library: the thread
// that takes the last one also takes the ordering of every decrement made in the program's code.
namespace {
struct CallbackCall {
    void* vtable;
    int cancelConditions;
    int callbacksOutstanding;
};
} // namespace

extern "C" void
shimScheduleOnDone(void* call,
                   bool inlineOnDone) __asm__("_ZN4grpc8internal18ServerCallbackCall14ScheduleOnDoneEb");
extern "C" void shimScheduleOnDone(void* call, bool inlineOnDone) {
    static auto real = next<void (*)(void*, bool)>("_ZN4grpc8internal18ServerCallbackCall14ScheduleOnDoneEb");
    acquire(&static_cast<CallbackCall*>(call)->callbacksOutstanding);
    real(call, inlineOnDone);
}

extern "C" void shimCallOnCancel(void* call, void* reactor) __asm__(
    "_ZN4grpc8internal18ServerCallbackCall12CallOnCancelEPNS0_13ServerReactorE");
extern "C" void shimCallOnCancel(void* call, void* reactor) {
    static auto real = next<void (*)(void*, void*)>(
        "_ZN4grpc8internal18ServerCallbackCall12CallOnCancelEPNS0_13ServerReactorE");
    acquire(&static_cast<CallbackCall*>(call)->cancelConditions);
    real(call, reactor);
}

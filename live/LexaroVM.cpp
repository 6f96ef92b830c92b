/*
 * Holds the view model's shared plumbing: one module-wide state with the listener slots and
 * timers, accessors for the platform's store, scheduler and callable functions, and helpers that
 * read lists and times out of store maps. Every model write ends in published, which emits
 * modelChanged and marks the QML-side model changed. listenDocument and listenQuery replace the
 * registration in a slot and pass each result to a handler only while the view model is alive. The
 * constructor seeds the placeholders that screens see before any data arrives.
 */
#include "live/LexaroVM.h"

#include "live/LiveState.h"
#include "platform/Dates.h"
#include "platform/DocRead.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Services.h"

#include <QPointer>

namespace live {

namespace {
// Fixed warm-up purpose agreed with the host; never a real purpose.
const char* const kFunctionsWarmUpMarker = "warmup-functions";
} // namespace

ModuleState& moduleState() {
    // A function-local static: one state for the whole process, shared by every LexaroVM and
    // created on first use.
    static ModuleState state;
    return state;
}

platform::DocumentStore& store() {
    // Dereferences the registered service, so it must be set before any listener or timer starts.
    return *platform::services().store;
}
platform::Scheduler& scheduler() {
    return *platform::services().scheduler;
}

bool isUsableSegment(const QString& segment) {
    return platform::isPathSegment(segment);
}

std::optional<QDateTime> answerTime(const docs::Map& answer) {
    const docs::Value* time = docs::find(answer, "time3");
    // A missing "time3", or one that is not text, gives nullopt; the text is parsed as ISO 8601.
    if (!time || !time->text())
        return std::nullopt;
    return platform::parseIso8601(QString::fromStdString(*time->text()));
}

std::optional<std::vector<const docs::Map*>> mapList(const docs::Map& m, std::string_view key) {
    const docs::List* list = docs::listAt(m, key);
    if (!list)
        return std::nullopt;
    std::vector<const docs::Map*> maps;
    // All or nothing: one non-map item makes the whole result nullopt. A missing key gives
    // nullopt, and an empty list gives an empty vector.
    for (const auto& item : *list) {
        if (!item.map())
            return std::nullopt;
        maps.push_back(item.map());
    }
    return maps;
}

ratingDelta loadingDelta() {
    // The "loading" placeholder that screens see until a rating-changes document has been read.
    ratingDelta placeholder;
    placeholder.gameID = QStringLiteral("loading");
    placeholder.uid = QStringLiteral("loading");
    return placeholder;
}

} // namespace live

LexaroVM::LexaroVM(QObject* parent)
    : QObject(parent), timeAdsSkipped_(appNow().addSecs(-43'205)), playersInGame_{QString()},
      deltaArray_{live::loadingDelta()}, live_(new LiveModel(model_, this)) {
    loadAlertPreference();
}

LexaroVM::~LexaroVM() = default;

void LexaroVM::loadAlertPreference() {
    double seconds = 0;
    if (auto* preferences = platform::services().preferences)
        seconds = preferences->value(QStringLiteral("timeOfAlert")).toDouble();
    userStruct user = model_.user;
    // A missing or zero preference becomes 0.7 seconds.
    user.timeOfAlert = seconds == 0 ? 0.7 : seconds;
    setField(&LexaroModel::user, user);
}

void LexaroVM::setWordFeedbackInfo(const wordResultStruct& feedback) {
    setField(&LexaroModel::wordFeedbackInfo, feedback);
}

void LexaroVM::clearWordFeedback() {
    setField(&LexaroModel::wordFeedbackInfo, wordResultStruct{});
}

void LexaroVM::setMoveToPostGameStats(bool value) {
    setField(&LexaroModel::moveToPostGameStats, value);
}

void LexaroVM::setOptedIn(const QString& value) {
    setField(&LexaroModel::optedIn, value);
}

void LexaroVM::listenDocument(platform::ListenerRegistration& slot, const QString& path,
                              DocumentHandler handler, platform::SnapshotReader reader) {
    // Removing first keeps one registration per slot, so a call for a new path stops the old
    // listener.
    slot.remove();
    QPointer<LexaroVM> self(this);
    auto callback = [self, handler = std::move(handler)](const platform::DocumentSnapshot& snapshot,
                                                         const std::optional<platform::StoreError>& error) {
        // The QPointer becomes null once this object is destroyed, so late results are dropped.
        if (self)
            handler(*self, snapshot, error);
    };
    // With a reader, the store hands each snapshot to it and attaches what it made.
    slot = reader ? live::store().addReadDocumentListener(path, std::move(reader), std::move(callback))
                  : live::store().addDocumentListener(path, std::move(callback));
}

void LexaroVM::listenQuery(platform::ListenerRegistration& slot, const platform::Query& query,
                           QueryHandler handler) {
    slot.remove();
    QPointer<LexaroVM> self(this);
    slot = live::store().addQueryListener(
        query, [self, handler = std::move(handler)](const std::vector<platform::DocumentSnapshot>& documents,
                                                    const std::optional<platform::StoreError>& error) {
            if (self)
                handler(*self, documents, error);
        });
}

void LexaroVM::setPlayersInGame(QStringList players) {
    playersInGame_ = std::move(players);
    emit playersInGameChanged();
}

void LexaroVM::setDeltaArray(QList<ratingDelta> deltas) {
    deltaArray_ = std::move(deltas);
    emit deltaArrayChanged();
}

void LexaroVM::published() {
    emit modelChanged();
    // C++ listeners hear modelChanged at once; live_ collects the change for QML.
    live_->markChanged();
}

void LexaroVM::resetKeyboard() {
    model_.resetKeyboard();
    published();
}

void LexaroVM::setKeyboard(const QVariantMap& letters) {
    model_.setKeyboard(letters);
    published();
}

platform::CallableFunctions& LexaroVM::functionsClient() {
    return *platform::services().functions;
}

void LexaroVM::printCallableError(const docs::Value&, const std::optional<platform::CallableError>& error) {
    if (error)
        platform::logCallableError(*error, false);
}

void LexaroVM::warmUpFunctions() {
    // Two warm-up calls: "getTime", and "submitWordThree" with the marker purpose. When the latter
    // answers, warmUpFollowUp sends it once more, whether or not it failed.
    functionsClient()
        .callable(QStringLiteral("getTime"))
        .call(docs::Map{{"text", "hi"}}, &LexaroVM::printCallableError);
    functionsClient()
        .callable(QStringLiteral("submitWordThree"))
        .call(docs::Map{{"purpose", live::kFunctionsWarmUpMarker}}, &LexaroVM::warmUpFollowUp);
}

void LexaroVM::warmUpFollowUp(const docs::Value& data, const std::optional<platform::CallableError>& error) {
    printCallableError(data, error);
    functionsClient()
        .callable(QStringLiteral("submitWordThree"))
        .call(docs::Map{{"purpose", live::kFunctionsWarmUpMarker}}, &LexaroVM::printCallableError);
}

void LexaroVM::optInToPlay() {
    functionsClient().callable(QStringLiteral("optInToPlay")).call(&LexaroVM::printCallableError);
}

QList<letterKey> LexaroVM::keyboardRow1(const QVariantMap& letters) const {
    return buildKeyRow(kKeyboardRow1, letters);
}
QList<letterKey> LexaroVM::keyboardRow2(const QVariantMap& letters) const {
    return buildKeyRow(kKeyboardRow2, letters);
}
QList<letterKey> LexaroVM::keyboardRow3(const QVariantMap& letters) const {
    return buildKeyRow(kKeyboardRow3, letters);
}

void LexaroVM::resetModuleStateForTests() {
    auto& state = live::moduleState();
    // Each registration is removed and both timers are stopped before the state is replaced, so
    // nothing set up by an earlier test keeps running.
    for (auto* slot :
         {&state.latestGameListener, &state.optInListener, &state.playersOnlineListener, &state.wordsListener,
          &state.timeWatchedAdListener, &state.userDataListener, &state.ratingChangesListener,
          &state.ratingOutcomeListener, &state.gameResultsListener, &state.analysisListener})
        slot->remove();
    state.gameTickTimer.stop();
    state.betweenGamesTickTimer.stop();
    state = live::ModuleState{};
}

void LexaroVM::editModelForTests(const std::function<void(LexaroModel&)>& edit) {
    edit(model_);
    published();
    // notifyChanges lets QML hear the edit at once rather than on the next turn of the event loop.
    live_->notifyChanges();
}

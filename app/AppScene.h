#pragma once
// The app's scene: the long-lived objects, each made once and in this order (LexaroVM,
// leaderboardVM, PastGamesVM, statsViewModel, ViewController2, then AuthViewModel as the one
// environment object, and the opener of mail links), and the window that shows them. None of the constructors
// touches the network; the first traffic starts when the root view is shown.

#include <QtGlobal>
#include <memory>

class QQmlApplicationEngine;
class QObject;
class LexaroVM;
class leaderboardVM;
class PastGamesVM;
class statsViewModel;
class ViewController2;
class AuthViewModel;
class MailLinks;

class AppScene {
public:
    // Call on the main thread once the platform services are installed.
    AppScene();
    ~AppScene();
    AppScene(const AppScene&) = delete;
    AppScene& operator=(const AppScene&) = delete;

    // Loads the window into `engine` with the objects as its initial properties; the window, or
    // nullptr when it could not be built.
    QObject* show(QQmlApplicationEngine& engine);

    [[nodiscard]] LexaroVM& gameVM() { return *gameVM_; }
    [[nodiscard]] leaderboardVM& leaderboard() { return *leaderboardVM_; }
    [[nodiscard]] PastGamesVM& gamesVM() { return *gamesVM_; }
    [[nodiscard]] statsViewModel& statsVM() { return *statsVM_; }
    [[nodiscard]] ViewController2& ads() { return *ads_; }
    [[nodiscard]] AuthViewModel& authModel() { return *authModel_; }
    [[nodiscard]] MailLinks& mailLinks() { return *mailLinks_; }

private:
    std::unique_ptr<LexaroVM> gameVM_;
    std::unique_ptr<leaderboardVM> leaderboardVM_;
    std::unique_ptr<PastGamesVM> gamesVM_;
    std::unique_ptr<statsViewModel> statsVM_;
    std::unique_ptr<ViewController2> ads_;
    std::unique_ptr<AuthViewModel> authModel_;
    std::unique_ptr<MailLinks> mailLinks_;
};

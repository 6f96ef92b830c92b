import QtQuick
import LexaroTest

// The account tests' start and readings, over TestEnv.
QtObject {
    // Fresh services with this user and player record; nothing asked or logged yet.
    function reset(uid, email, anonymous, verified, username) {
        TestEnv.reset()
        TestEnv.setUser(uid, anonymous, email, verified)
        TestEnv.setDocument("users/" + uid, { username: username, uid: uid, country: "fr", autoplay: true })
        TestEnv.gameVM.getUserData()
        TestEnv.markAuth()
        TestEnv.markCalls()
        TestEnv.clearLog()
    }
    // The auth operations asked for, each with the address it was given (never the password).
    function authCalls() {
        return TestEnv.authCalls().map(c => c.email ? c.operation + " " + c.email : c.operation)
    }
    function passwordsSent(password) {
        return TestEnv.authCalls().some(c => c.password === password)
    }
    function functionData(i) {
        return TestEnv.calls()[i].data
    }
}

import QtQuick
import Lexaro
import AccountTest

// A navigation stack holding one account screen, built with the test's view models.
NavigationStack {
    id: host

    animated: false

    // Pushes `component` with the view models it takes (all three unless `models` names them) and
    // the `extra` properties; returns the screen.
    function show(component, extra, models) {
        const all = { gamesVM: AccountTest.gamesVM, gameVM: AccountTest.gameVM, statsVM: AccountTest.statsVM }
        const properties = {}
        for (const name of models || Object.keys(all))
            properties[name] = all[name]
        return push(component, Object.assign(properties, extra || {}))
    }
}

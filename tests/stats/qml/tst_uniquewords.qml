import QtQuick
import QtTest
import Lexaro
import LexaroTest

TestCase {
    id: test
    name: "UniqueWordList"
    when: windowShown
    visible: true
    width: 390
    height: 844

    StatsStore { id: docs }

    Component {
        id: listComponent
        UniqueWordList {
            pastGamesVM: TestEnv.gamesVM
            statsVM: TestEnv.statsVM
        }
    }

    function makeList(own, shown) {
        TestEnv.setUser(own, true)
        tryVerify(() => AuthViewModel.userUid === own)
        docs.setUniqueWords(own, ["about", "apple", "bee", "slab", "Abacus"])
        docs.setUniqueWords("w2", ["zeal", "zebra"])
        TestEnv.statsVM.loadUniqueWords(own)
        tryVerify(() => Object.keys(TestEnv.statsVM.uniqueWordList).length === 26)
        docs.mark()
        return createTemporaryObject(listComponent, test, { width: test.width, height: test.height,
                                                            userUid: shown, uid: own })
    }

    function test_loads_data() {
        return [
            { tag: "own list", own: "w1", shown: "w1", onAppear: [] },
            { tag: "another player's", own: "w1", shown: "w2", onAppear: ["users/w2/wordarrayunique/1"] }
        ]
    }

    function test_loads(data) {
        const list = makeList(data.own, data.shown)
        compare(docs.reads(), data.onAppear)
        docs.mark()
        list.refresh()
        compare(docs.reads(), ["users/" + data.shown + "/wordarrayunique/1"])
    }

    function test_refreshOnAComputer_data() {
        return [
            { tag: "F5", keys: [Qt.Key_F5], reloads: 1 },
            { tag: "Ctrl+R", keys: [Qt.Key_R], modifiers: Qt.ControlModifier, reloads: 1 },
            { tag: "F5 while searching", keys: [Qt.Key_F5], search: true, reloads: 1 },
            { tag: "R alone", keys: [Qt.Key_R], reloads: 0 },
            { tag: "wheel up two notches at the top", wheel: [120, 120], reloads: 1 },
            { tag: "wheel up one notch at the top", wheel: [120], reloads: 0 },
            { tag: "wheel down", wheel: [-120, -120, -120], reloads: 0 },
            { tag: "wheel up four notches", wheel: [120, 120, 120, 120], reloads: 2 }
        ]
    }

    function test_refreshOnAComputer(data) {
        const list = makeList("w1", "w1")
        waitForRendering(list)
        if (data.search)
            findChild(list, "searchField").forceActiveFocus()
        for (const key of data.keys || [])
            keyClick(key, data.modifiers || Qt.NoModifier)
        const view = list.listView
        for (const delta of data.wheel || [])
            mouseWheel(view, view.width / 2, view.height / 2, 0, delta)
        compare(docs.reads().length, data.reloads)
        verify(docs.reads().every(r => r === "users/w1/wordarrayunique/1"))
    }

    function test_sections_data() {
        return [
            { tag: "every letter shown", own: "w1", shown: "w1", search: "", headers: 26,
              words: ["about", "apple", "Abacus", "bee", "slab"] },
            { tag: "search ab: the A section only", own: "w1", shown: "w1", search: "ab", headers: 1,
              words: ["about", "Abacus"] },
            { tag: "another player's words", own: "w1", shown: "w2", search: "", headers: 26,
              words: ["zeal", "zebra"] }
        ]
    }

    function test_sections(data) {
        const list = makeList(data.own, data.shown)
        list.searchText = data.search
        tryVerify(() => list.rows.filter(r => !r.header).map(r => r.text).join() === data.words.join())
        const headers = list.rows.filter(r => r.header).map(r => r.text)
        compare(headers.length, data.headers)
        if (data.headers === 26)
            compare(headers.join(""), "ABCDEFGHIJKLMNOPQRSTUVWXYZ")
    }
}

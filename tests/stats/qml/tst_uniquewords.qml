import QtQuick
import QtTest
import Lexaro
import StatsTest

TestCase {
    id: test
    name: "UniqueWordList"
    when: windowShown
    visible: true
    width: 390
    height: 844

    Component {
        id: listComponent
        UniqueWordList {
            pastGamesVM: StatsTest.gamesVM
            statsVM: StatsTest.statsVM
        }
    }

    function makeList(own, shown) {
        StatsTest.fixture.setUser(own)
        tryVerify(() => AuthViewModel.userUid === own)
        StatsTest.fixture.setUniqueWords(own, ["about", "apple", "bee", "slab", "Abacus"])
        StatsTest.fixture.setUniqueWords("w2", ["zeal", "zebra"])
        StatsTest.statsVM.loadUniqueWords(own)
        tryVerify(() => Object.keys(StatsTest.statsVM.uniqueWordList).length === 26)
        StatsTest.fixture.mark()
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
        compare(StatsTest.fixture.reads(), data.onAppear)
        StatsTest.fixture.mark()
        list.refresh()
        compare(StatsTest.fixture.reads(), ["users/" + data.shown + "/wordarrayunique/1"])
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

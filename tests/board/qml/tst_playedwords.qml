import QtQuick
import QtTest
import Lexaro
import LexaroTest

TestCase {
    id: testCase
    name: "PlayedWords"
    when: windowShown
    visible: true
    width: 390
    height: 400

    Component { id: listComponent; PlayedWords {} }
    Component { id: badgeComponent; Badge {} }
    Component { id: legendComponent; PercentExplainerView {} }

    function test_badge_data() {
        return [
            { tag: "points", name: 12, pts: true, rank: 0, text: "12 pts" },
            { tag: "points whatever the rank", name: 7, pts: true, rank: 1, text: "7 pts" },
            { tag: "rank 1", name: 1, pts: false, rank: 1, text: "Best word!" },
            { tag: "rank 2", name: 1, pts: false, rank: 2, text: "2nd best word" },
            { tag: "rank 3", name: 1, pts: false, rank: 3, text: "3rd best word" },
            { tag: "rank 4", name: 1, pts: false, rank: 4, text: "4th best word" },
            { tag: "rank 5", name: 2, pts: false, rank: 5, text: "5th best word" },
            { tag: "rank 6", name: 7, pts: false, rank: 6, text: "7%" },
            { tag: "no rank", name: 0, pts: false, rank: 0, text: "0%" },
            { tag: "negative rank", name: 40, pts: false, rank: -2, text: "40%" },
            { tag: "large numbers", name: 1234567, pts: true, rank: 0, text: "1234567 pts" }
        ]
    }

    function test_badge(data) {
        const badge = createTemporaryObject(badgeComponent, testCase,
                                            { name: data.name, color: "white", textColor: "black",
                                              pts: data.pts, wordRank: data.rank })
        compare(badge.text, data.text)
        compare(badge.children[0].text, data.text)
    }

    function word(text, points, percent, rank) {
        return { word: text, points: points, percent: percent, rank: rank }
    }

    function test_rows_data() {
        const words = [word("quiz", 40, 1, 1), word("jazz", 30, 1, 2), word("fox", 20, 3, 6),
                       word("cat", 10, 9, 5), word("dog", 8, 12, 30), word("ox", 4, 50, 200)]
        return [
            { tag: "no words", words: [] },
            { tag: "three words", words: words.slice(0, 3) },
            { tag: "four words", words: words.slice(0, 4) },
            { tag: "six words", words: words }
        ]
    }

    function test_rows(data) {
        TestEnv.reset()
        TestEnv.setModel({ playedGamesArray: data.words })
        const list = createTemporaryObject(listComponent, testCase, { gameVM: TestEnv.gameVM })
        const rows = []
        for (let i = 0; i < list.children.length; ++i)
            if (list.children[i].faded !== undefined)
                rows.push(list.children[i])
        compare(rows.length, data.words.length)
        for (let i = 0; i < rows.length; ++i) {
            const view = rows[i].children[0].item
            compare(view.objectName, i < 3 ? "PlayedWordView" : "PlayedWordFadedView")
            compare(rows[i].gap > 0, i === 3, "a gap only above the first faded row")
            compare(view.children[0].text, data.words[i].word + ":")
            compare(findChild(view, "pointsBadge").text, data.words[i].points + " pts")
            if (i > 0)
                verify(rows[i].y > rows[i - 1].y, "rows follow the list's order")
        }
        if (rows.length > 3) {
            const faded = rows[3].children[0].item
            compare(findChild(faded, "rankBadge").text, "5th best word", "a faded row still names the best five")
            compare(findChild(faded, "pointsBadge").color, Theme.systemGray)
            compare(findChild(faded, "rankBadge").color, Theme.darkBG)
        }
        if (rows.length > 0) {
            const full = rows[0].children[0].item
            compare(findChild(full, "rankBadge").text, "Best word!")
            compare(findChild(full, "pointsBadge").color, Qt.color("white"))
        }
    }

    function test_legend() {
        const legend = createTemporaryObject(legendComponent, testCase)
        compare(legend.children[0].text, "5%")
        compare(legend.children[1].text, " = In the top 5% of all possible words")
    }
}

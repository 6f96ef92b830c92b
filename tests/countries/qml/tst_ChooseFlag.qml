import QtQuick
import QtTest
import Lexaro
import LexaroTest

Item {
    id: root
    width: 390
    height: 844

    Component {
        id: pickerComponent
        ChooseFlag {
            width: root.width
            height: root.height
            gameVM: TestEnv.gameVM
            statsVM: TestEnv.statsVM
        }
    }

    Component {
        id: toolbarHost
        Item {
            property Item picker
            ComponentLoader { sourceComponent: picker ? picker.trailingToolbar : null }
        }
    }

    TextMetrics { id: metrics }

    TestCase {
        name: "ChooseFlag"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            TestEnv.reset()
            TestEnv.setModel({ user: { country: "Pending" } })
        }

        // The player's statistics summary as the view model loads it.
        function loadGamesPlayed(played) {
            TestEnv.setDocument("users/u1/statssummary/statssummary", { gamesplayed: played })
            TestEnv.statsVM.loadStatsSummary("u1")
            tryVerify(() => TestEnv.statsVM.statsSummary.gamesPlayed === played)
        }

        // The countries sent to the server, as [country, countryCode].
        function countryCalls() {
            return TestEnv.calls().filter(c => c.name === "updateCountry").map(c => [c.data.country, c.data.countryCode])
        }

        function codesOf(picker) {
            return picker.shownRows.map(row => Countries.countryCodes[row])
        }

        function findByName(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findByName(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_earnedFlags_data() {
            return [
                { tag: "999 games", played: 999, cells: 253, earned: [] },
                { tag: "1000 games", played: 1000, cells: 254, earned: ["1k"] },
                { tag: "2500 games", played: 2500, cells: 255, earned: ["1k", "2k"] },
                { tag: "4999 games", played: 4999, cells: 255, earned: ["1k", "2k"] },
                { tag: "5000 games", played: 5000, cells: 256, earned: ["1k", "2k", "5k"] },
            ]
        }

        function test_earnedFlags(data) {
            loadGamesPlayed(data.played)
            const picker = createTemporaryObject(pickerComponent, root)
            const codes = codesOf(picker)
            compare(codes.length, data.cells)
            for (const code of ["1k", "2k", "5k"])
                compare(codes.indexOf(code) >= 0, data.earned.indexOf(code) >= 0, code)
            // Hidden rows take no place: the cells after them move up, in table order.
            compare(codes[codes.length - 2], "ut")
            compare(codes[codes.length - 1], "lx")

            const grid = findByName(picker, "flagGrid")
            compare(grid.count, Math.ceil(data.cells / 3))
            compare(grid.headerItem.width, grid.width)
            compare(grid.headerItem.children[0].text, "Choose a flag")
            grid.positionViewAtEnd()
            waitForRendering(grid)
            verify(findByName(picker, "flagCell_lx") !== null)
            compare(findByName(picker, "flagCell_1k") !== null, data.earned.indexOf("1k") >= 0)
        }

        function wordWidth(word, pixelSize) {
            metrics.font.pixelSize = pixelSize
            metrics.text = word
            return metrics.advanceWidth
        }

        // The table's name with the widest word at the picker's size.
        function widestWordCode() {
            let best = { code: "", width: 0 }
            for (let row = 0; row < Countries.countryNames.length; ++row) {
                for (const word of Countries.countryNames[row].split(/\s+/)) {
                    const width = wordWidth(word, 17)
                    if (width > best.width)
                        best = { code: Countries.countryCodes[row], width: width }
                }
            }
            return best.code
        }

        function test_namesBreakBetweenWords_data() {
            return [
                { tag: "Afghanistan", code: "af" },
                { tag: "several words", code: "vc" },
                { tag: "no-break spaces", code: "ve" },
                { tag: "the widest word of the table", code: "" },
            ]
        }

        function test_namesBreakBetweenWords(data) {
            const code = data.code !== "" ? data.code : widestWordCode()
            const picker = createTemporaryObject(pickerComponent, root)
            const grid = findByName(picker, "flagGrid")
            grid.positionViewAtIndex(Math.floor(picker.shownRows.indexOf(Countries.countryCodes.indexOf(code)) / 3),
                                     ListView.Center)
            waitForRendering(grid)
            const cell = findByName(picker, "flagCell_" + code)
            verify(cell !== null, code)
            const name = findByName(cell, "flagName")
            compare(name.text, Countries.countryNames[Countries.countryCodes.indexOf(code)].replace(/\u00A0/g, " "))
            // Every word fits on a line at the size the name is drawn, so no line breaks inside one.
            const size = name.fontInfo.pixelSize
            for (const word of name.text.split(/\s+/))
                verify(wordWidth(word, size) <= name.width, word + " at " + size + "px is wider than " + name.width)
            verify(size >= 9)
        }

        function test_gridFollowsSummary() {
            const picker = createTemporaryObject(pickerComponent, root)
            compare(picker.shownRows.length, 253)
            loadGamesPlayed(5000)
            compare(picker.shownRows.length, 256)
        }

        function test_tapSelectsFlag() {
            const picker = createTemporaryObject(pickerComponent, root)
            waitForRendering(picker)
            const cell = findByName(picker, "flagCell_ax")
            verify(cell !== null)
            mouseClick(cell)
            compare(countryCalls(), [["ax", "ax"]])
            compare(TestEnv.gameVM.model.user.country, "ax")
            compare(Haptics.impacts, ["medium"])
            mouseClick(cell)
            compare(countryCalls(), [["ax", "ax"], ["ax", "ax"]])
            compare(Haptics.impacts, ["medium", "medium"])
        }

        function test_toolbarFlag_data() {
            return [
                { tag: "placeholder country", country: "Pending", source: "" },
                { tag: "code", country: "de", source: "qrc:/resources/flags/de.svg" },
                { tag: "upper-case code", country: "DE", source: "qrc:/resources/flags/de.svg" },
                { tag: "path-like text", country: "../de", source: "" },
            ]
        }

        function test_toolbarFlag(data) {
            TestEnv.setModel({ user: { country: data.country } })
            const picker = createTemporaryObject(pickerComponent, root)
            const host = createTemporaryObject(toolbarHost, root, { picker: picker })
            const flag = findByName(host, "currentFlag")
            verify(flag !== null)
            compare(flag.source.toString(), data.source)
        }

        function test_toolbarFollowsChoice() {
            const picker = createTemporaryObject(pickerComponent, root)
            const host = createTemporaryObject(toolbarHost, root, { picker: picker })
            const flag = findByName(host, "currentFlag")
            compare(flag.source.toString(), "")
            picker.selectFlag(Countries.countryCodes.indexOf("lx"))
            tryVerify(() => flag.source.toString() === "qrc:/resources/flags/lx.svg")
        }
    }
}

import QtQuick
import QtTest
import Lexaro
import LexaroTest

TestCase {
    id: test
    name: "StatisticsCharts"
    when: windowShown
    visible: true
    width: 390
    height: 844

    StatsStore { id: docs }

    Component {
        id: frequencyComponent
        FrequencyChart {
            title: "Top 5 most used words"
            statsVM: TestEnv.statsVM
            userUid: "c1"
            uid: "c1"
        }
    }
    Component {
        id: ratingComponent
        StatViewRatingChart {
            title: "Rating"
            leaderboardVM: TestEnv.leaderboardVM
            statsVM: TestEnv.statsVM
            userUid: "c1"
            uid: "c1"
        }
    }

    function ratings(count, value) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push(value === undefined ? 0.4 + (i % 7) / 20 : value)
        return list
    }

    function test_frequency_data() {
        const seven = ["one", "two", "three", "four", "five", "six", "seven"]
        return [
            { tag: "seven words: the first five", words: seven, bars: seven.slice(0, 5) },
            { tag: "three words", words: seven.slice(0, 3), bars: seven.slice(0, 3) },
            { tag: "first word empty", words: ["", "two", "three"], bars: [] },
            { tag: "none stored", words: [], bars: [] }
        ]
    }

    function test_frequency(data) {
        docs.setPersonalStats("c1", "cat", 5, {}, data.words.map((w, i) => ({ word: w, frequency: 10 - i })))
        const chart = createTemporaryObject(frequencyComponent, test, { width: test.width })
        TestEnv.statsVM.loadPersonalStats("c1")
        verify(findChild(chart.item, "progress").visible)
        tryVerify(() => !TestEnv.statsVM.frequencyDataAnyLoading)
        const box = chart.item
        compare(box.isLoaded, true)
        compare(findChild(box, "noWords").visible, data.bars.length === 0)
        compare(findChild(box, "barChart").active, data.bars.length > 0)
        if (data.bars.length === 0)
            return
        compare(box.shownEntries.map(e => e.word), data.bars)
        compare(box.shownEntries.map(e => e.frequency), data.bars.map((w, i) => 10 - i))
        const bars = findChild(box, "barChart").item.series(0)
        compare(bars.axisX.categories, data.bars)
        compare(bars.at(0).values, data.bars.map((w, i) => 10 - i))
    }

    function test_ratingChart_data() {
        return [
            { tag: "four games: the notice", ratings: ratings(4), title: "Rating over last 4 games",
              drawn: false },
            { tag: "five games", ratings: ratings(5), title: "Rating over last 5 games", drawn: true,
              numbers: [1, 5], from: 0, to: 5 },
            { tag: "150 games: the last 100", ratings: ratings(150), title: "Rating over last 100 games", drawn: true,
              numbers: [51, 150], from: 50, to: 150 },
            { tag: "none", ratings: [], title: "Rating over last 0 games", drawn: false }
        ]
    }

    function test_ratingChart(data) {
        docs.setRatingHistory("c1", data.ratings)
        const wrapper = createTemporaryObject(ratingComponent, test, { width: test.width })
        TestEnv.statsVM.loadRatingHistory("c1")
        verify(findChild(wrapper.item, "progress").visible)
        tryVerify(() => !TestEnv.statsVM.ratingsToGraphLoading)
        const chart = wrapper.item
        tryCompare(findChild(chart, "ratingBox"), "title", data.title)
        compare(findChild(chart, "noRating").visible, !data.drawn)
        compare(findChild(chart, "lineChart").active, data.drawn)
        if (!data.drawn)
            return
        const points = chart.drawnPoints
        compare([points[0].number, points[points.length - 1].number], data.numbers)
        compare(chart.firstNumber, data.from)
        compare(chart.maxLength, data.to)
        const line = findChild(chart, "lineChart").item.series(0)
        tryCompare(line, "count", points.length)
        compare(line.at(0).y, points[0].value)
        compare(line.axisX.min, data.from)
        compare(line.axisX.max, data.to)
    }

    function test_ratingAxis_data() {
        return [
            { tag: "room below as above", ratings: [0.5, 0.75, 0.625, 0.5, 0.625], from: 250 },
            { tag: "one value", ratings: ratings(5, 0.9), from: 800 },
            { tag: "values truncated", ratings: [0.51296, 0.6, 0.6, 0.6, 0.6], from: 112 },
            { tag: "ratings above 1 keep the axis at its top", ratings: ratings(5, 1.2), from: 1000 }
        ]
    }

    function test_ratingAxis(data) {
        docs.setRatingHistory("c1", data.ratings)
        const wrapper = createTemporaryObject(ratingComponent, test, { width: test.width })
        TestEnv.statsVM.loadRatingHistory("c1")
        tryVerify(() => !TestEnv.statsVM.ratingsToGraphLoading)
        tryVerify(() => findChild(wrapper.item, "lineChart").item !== null)
        const line = findChild(wrapper.item, "lineChart").item.series(0)
        tryCompare(line.axisY, "min", data.from)
        compare(line.axisY.max, 1000)
    }
}

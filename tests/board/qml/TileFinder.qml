import QtQml

// Finds what a board draws: the tile chooser of every key below an item, in row order.
QtObject {
    function tilesOf(item) {
        const found = []
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === "tileForKey")
                found.push(child)
            else
                found.push(...tilesOf(child))
        }
        return found
    }
}

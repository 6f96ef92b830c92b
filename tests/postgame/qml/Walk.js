.pragma library

// Every visible item under `root` (itself included) whose objectName is `name`, in tree order.
function shown(root, name) {
    const found = []
    const visit = item => {
        if (!item || !item.visible)
            return
        if (item.objectName === name)
            found.push(item)
        for (let i = 0; i < item.children.length; ++i)
            visit(item.children[i])
    }
    visit(root)
    return found
}

function words(prefix, n) {
    const list = []
    for (let i = 0; i < n; ++i)
        list.push({ word: prefix + i, value: 100 - i })
    return list
}

// Where the record viewer's tree, result list and totals line go when the window is
// resized. Pure arithmetic on the places they had when the window was built.
#pragma once

#include <QRect>
#include <QSize>

struct ViewerLayout {
    QRect totals;
    QRect tree;
    QRect list;
};

// The places for a client area of the given size. The initial rectangles are in client
// coordinates: the tree and the list keep their tops and the tree its width; both reach
// down to just above the totals line, which spans the bottom edge at its own height.
ViewerLayout ViewerLayoutFor(QSize client, const QRect& initialTree, const QRect& initialList,
                             int totalsHeight);

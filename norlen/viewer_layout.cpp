// The resize layout of the record viewer window.
#include "norlen/viewer_layout.h"

ViewerLayout ViewerLayoutFor(QSize client, const QRect& initialTree, const QRect& initialList,
                             int totalsHeight)
{
    const int cx = client.width();
    const int cy = client.height();
    const int bottom = cy - totalsHeight - 4; // exclusive, as a Windows rectangle's bottom
    const int treeWidth = initialTree.width();
    ViewerLayout layout;
    layout.totals = QRect(2, cy - totalsHeight - 2, cx - 4, totalsHeight);
    layout.tree = QRect(2, initialTree.top(), treeWidth, bottom - initialTree.top());
    layout.list = QRect(treeWidth + 4, initialList.top(), cx - treeWidth - 6, bottom - initialList.top());
    return layout;
}

// Checks that a dialog built from a template has the template's size in pixels and that
// each of its controls lies inside it.
#pragma once

#include <QWidget>
#include <gtest/gtest.h>

inline void ExpectTemplateSize(const QWidget& dialog, QSize pixels)
{
    EXPECT_EQ(dialog.size(), pixels);
    for (const QWidget* control : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control->isWindow())
            continue;
        EXPECT_TRUE(dialog.rect().contains(control->geometry()))
            << control->metaObject()->className() << " at " << control->geometry().x() << ","
            << control->geometry().y() << " " << control->width() << "x" << control->height();
    }
}

#pragma once
// The sort a list was left in: one column and its direction. A header click
// on the same column turns the direction; another column sorts ascending.
// Column -1 is unsorted.

#include <Qt>

struct ListSort {
    int column = 0;
    bool ascending = true;

    void Click(int clicked)
    {
        ascending = clicked == column ? !ascending : true;
        column = clicked;
    }
    // Qt draws the ascending order's indicator as the arrow pointing down.
    Qt::SortOrder Order() const { return ascending ? Qt::AscendingOrder : Qt::DescendingOrder; }
};

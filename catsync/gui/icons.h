#pragma once
// CatSync's icons, from resources/catsync: the program's own icon and the two
// row kinds of the release list (image 0 the catalog, image 1 the program).

#include <QIcon>

QIcon CatSyncIcon();
QIcon CatalogRowIcon();
QIcon ProgramRowIcon();

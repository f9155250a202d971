#include "catsync/gui/icons.h"

#include <QPixmap>

// The XPM sources are C arrays, compiled in: a pixmap made from the array is
// read directly, where opening an image file by name first has Qt look
// through its image-format plug-ins, a cost every start of the window paid.
#include "resources/catsync/catalog.xpm"
#include "resources/catsync/catsync.xpm"
#include "resources/catsync/program.xpm"

QIcon CatSyncIcon() {
    return QIcon(QPixmap(catsync));
}

QIcon CatalogRowIcon() {
    return QIcon(QPixmap(catalog));
}

QIcon ProgramRowIcon() {
    return QIcon(QPixmap(program));
}

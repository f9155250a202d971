#include "catsync/gui/icons.h"

// The resources live in a static library: they must be registered by hand,
// from the global namespace.
static void EnsureResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(catsync);
        return true;
    }();
    (void)registered;
}

QIcon CatSyncIcon() {
    EnsureResources();
    return QIcon(":/catsync/catsync.xpm");
}

QIcon CatalogRowIcon() {
    EnsureResources();
    return QIcon(":/catsync/catalog.xpm");
}

QIcon ProgramRowIcon() {
    EnsureResources();
    return QIcon(":/catsync/program.xpm");
}

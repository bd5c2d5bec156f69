#include <QString>
#include <QtCore/QObject>
#include <vector>

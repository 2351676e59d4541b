/*
 * Puts a layer in front of Qt's AT-SPI bridge on the accessibility bus, so that grid lists answer
 * the Selection interface and their items report states built here rather than by the bridge.
 * offerListSelectionToReaders takes the object the bridge registered at the objects path,
 * unregisters it and registers a ListLayer there instead. The layer answers the few calls it knows
 * for grid lists and their items and passes every other message to the bridge. Object paths are
 * turned back into accessibility interfaces through the number after the objects path.
 * tellReadersWindowIsVisible sends a "visible" state change for a window, and without
 * CINODEX_ATSPI_SELECTION both functions do nothing.
 */
#include "platform/controls/ReaderSelection.h"

#ifdef CINODEX_ATSPI_SELECTION

#include "platform/controls/GridAccessible.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QVariantMap>
#include <QWidget>

namespace platform {

namespace {

// Where Qt's bridge keeps its objects on the accessibility bus, and the connection's name.
const QString kBridgeConnection = QStringLiteral("a11y");
const QString kObjectsPath = QStringLiteral("/org/a11y/atspi/accessible");
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kSelection = QStringLiteral("org.a11y.atspi.Selection");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Appended to the bridge's introspection XML only for paths that are grid lists; the property and
// methods listed are the ones answerSelection and answerProperty handle.
const char* const kSelectionIntrospection =
    "  <interface name=\"org.a11y.atspi.Selection\">\n"
    "    <property name=\"NSelectedChildren\" type=\"i\" access=\"read\"/>\n"
    "    <method name=\"GetSelectedChild\"><arg direction=\"in\" name=\"selectedChildIndex\" "
    "type=\"i\"/><arg direction=\"out\" type=\"(so)\"/></method>\n"
    "    <method name=\"SelectChild\"><arg direction=\"in\" name=\"childIndex\" type=\"i\"/>"
    "<arg direction=\"out\" type=\"b\"/></method>\n"
    "    <method name=\"DeselectSelectedChild\"><arg direction=\"in\" name=\"selectedChildIndex\" "
    "type=\"i\"/><arg direction=\"out\" type=\"b\"/></method>\n"
    "    <method name=\"IsChildSelected\"><arg direction=\"in\" name=\"childIndex\" type=\"i\"/>"
    "<arg direction=\"out\" type=\"b\"/></method>\n"
    "    <method name=\"SelectAll\"><arg direction=\"out\" type=\"b\"/></method>\n"
    "    <method name=\"ClearSelection\"><arg direction=\"out\" type=\"b\"/></method>\n"
    "    <method name=\"DeselectChild\"><arg direction=\"in\" name=\"childIndex\" type=\"i\"/>"
    "<arg direction=\"out\" type=\"b\"/></method>\n"
    "  </interface>\n";

// The interfaces the bridge names for an object, as it decides them, and Selection.
QStringList interfacesWithSelection(QAccessibleInterface* object) {
    QStringList names{kAccessible, QStringLiteral("org.a11y.atspi.Component")};
    if (object->actionInterface()) {
        names << QStringLiteral("org.a11y.atspi.Action");
    }
    if (object->textInterface()) {
        names << QStringLiteral("org.a11y.atspi.Text");
    }
    if (object->editableTextInterface()) {
        names << QStringLiteral("org.a11y.atspi.EditableText");
    }
    if (object->valueInterface()) {
        names << QStringLiteral("org.a11y.atspi.Value");
    }
    if (object->tableInterface()) {
        names << QStringLiteral("org.a11y.atspi.Table");
    }
    // Selection is added for any object handed in, so this is called only for paths that listAt
    // resolved to a grid list.
    names << kSelection;
    return names;
}

// AT-SPI's state numbers (atspi-constants.h), for the states a title list's item can have.
enum AtspiState : quint8 {
    kFocusable = 11,
    kFocused = 12,
    kEnabled = 8,
    kSelectable = 22,
    kSelected = 23,
    kSensitive = 24,
    kShowing = 25,
    kVisible = 30,
};

// An item's states as the bridge gives them, but for "transient".
QList<uint> itemStates(const QAccessible::State& state) {
    // Each AT-SPI state number is a bit position in one 64-bit mask. The mask is returned as two
    // 32-bit words, low word first. For example, kSelected sets bit 23 of the first word. Every
    // state used here is below 32, so the second word is always 0.
    quint64 bits = 0;
    const auto set = [&bits](AtspiState bit) { bits |= quint64{1} << bit; };
    // These five are set for every item, whatever its Qt state.
    for (const AtspiState always : {kEnabled, kSensitive, kVisible, kFocusable, kSelectable}) {
        set(always);
    }
    // RowAccessible marks a row that is not shown as both invisible and offscreen, so such a row
    // loses Showing.
    if (!state.invisible && !state.offscreen) {
        set(kShowing);
    }
    if (state.selected) {
        set(kSelected);
    }
    if (state.focused) {
        set(kFocused);
    }
    return {static_cast<uint>(bits & 0xffffffffU), static_cast<uint>(bits >> 32)};
}

class ListLayer : public QDBusVirtualObject {
public:
    // The layer does not own the bridge; any message not answered below falls through to it.
    explicit ListLayer(QDBusVirtualObject* bridge) : bridge_(bridge) {}

    QString introspect(const QString& path) const override {
        QString xml = bridge_->introspect(path);
        return listAt(path) ? xml + QLatin1String(kSelectionIntrospection) : xml;
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // GetState is answered here only for valid grid items; every other object's state comes
        // from the bridge.
        if (message.interface() == kAccessible && message.member() == QLatin1String("GetState")) {
            if (QAccessibleInterface* item = listItemAt(message.path())) {
                return connection.send(
                    message.createReply(QVariant::fromValue(itemStates(item->state()))));
            }
        }
        // Three kinds of call are answered for a grid list: Selection methods, GetInterfaces (so
        // Selection is named), and Properties calls whose first argument names Selection.
        // Properties calls for any other interface go to the bridge.
        if (GridAccessible* list = listAt(message.path())) {
            if (message.interface() == kSelection) {
                return answerSelection(*list, message, connection);
            }
            if (message.interface() == kAccessible &&
                message.member() == QLatin1String("GetInterfaces")) {
                return connection.send(
                    message.createReply(QVariant::fromValue(interfacesWithSelection(list))));
            }
            if (message.interface() == kProperties && !message.arguments().isEmpty() &&
                message.arguments().constFirst().toString() == kSelection) {
                return answerProperty(*list, message, connection);
            }
        }
        return bridge_->handleMessage(message, connection);
    }

private:
    QDBusVirtualObject* bridge_;

    static QAccessibleInterface* objectAt(const QString& path) {
        // A path is the objects path, a slash and a decimal id. For example, ".../accessible/42"
        // yields id 42, while a non-numeric tail yields null.
        if (!path.startsWith(kObjectsPath + QLatin1Char('/'))) {
            return nullptr;
        }
        bool number = false;
        const QAccessible::Id id = path.mid(kObjectsPath.size() + 1).toUInt(&number);
        return number ? QAccessible::accessibleInterface(id) : nullptr;
    }

    static GridAccessible* listAt(const QString& path) {
        return dynamic_cast<GridAccessible*>(objectAt(path));
    }

    // A valid item of a title list; one whose row is gone is the bridge's to describe.
    static QAccessibleInterface* listItemAt(const QString& path) {
        // An item whose row is gone is no longer valid, so its GetState falls through to the
        // bridge.
        QAccessibleInterface* item = objectAt(path);
        return item && item->isValid() && item->role() == QAccessible::ListItem &&
                       dynamic_cast<GridAccessible*>(item->parent())
                   ? item
                   : nullptr;
    }

    // -1 when the call has no argument; selectRow and isRowSelected both answer false for it.
    static int argument(const QDBusMessage& message) {
        return message.arguments().isEmpty() ? -1 : message.arguments().constFirst().toInt();
    }

    // An AT-SPI object reference is a (bus name, object path) structure; a null object gets the
    // null path.
    static QVariant reference(const QDBusConnection& connection, QAccessibleInterface* object) {
        QDBusArgument structure;
        structure.beginStructure();
        structure << connection.baseService()
                  << QDBusObjectPath(object ? kObjectsPath + QLatin1Char('/') +
                                                  QString::number(QAccessible::uniqueId(object))
                                            : kNullPath);
        structure.endStructure();
        return QVariant::fromValue(structure);
    }

    // One item at most is selected: the current record's.
    static bool answerSelection(GridAccessible& list, const QDBusMessage& message,
                                const QDBusConnection& connection) {
        const QString method = message.member();
        const QList<int> selected = list.selectedRows();
        QVariant answer;
        // selected holds at most one row, so only index 0 can yield an item; for example,
        // GetSelectedChild(1) answers the null path.
        if (method == QLatin1String("GetSelectedChild")) {
            const int index = argument(message);
            answer = reference(connection, index >= 0 && index < selected.size()
                                               ? list.child(selected.at(index))
                                               : nullptr);
        } else if (method == QLatin1String("SelectChild")) {
            // SelectChild clicks the row, and answers true only if that row is then current.
            answer = list.selectRow(argument(message));
        } else if (method == QLatin1String("IsChildSelected")) {
            answer = list.isRowSelected(argument(message));
        } else if (method == QLatin1String("DeselectSelectedChild") ||
                   method == QLatin1String("DeselectChild") ||
                   method == QLatin1String("SelectAll") ||
                   method == QLatin1String("ClearSelection")) {
            answer = false; // a list of records always has its current one, and one only
        } else {
            // An unknown Selection method gets an error reply here; it is not passed to the
            // bridge.
            return connection.send(message.createErrorReply(
                QDBusError::UnknownMethod, QStringLiteral("No such method: ") + method));
        }
        return connection.send(message.createReply(answer));
    }

    static bool answerProperty(GridAccessible& list, const QDBusMessage& message,
                               const QDBusConnection& connection) {
        // Either 1 or 0, depending on whether the grid has a current row.
        const int count = list.selectedRowCount();
        if (message.member() == QLatin1String("GetAll")) {
            QVariantMap all{{QStringLiteral("NSelectedChildren"), count}};
            return connection.send(message.createReply(QVariant::fromValue(all)));
        }
        // For Get, the first argument is the interface and the second is the property name.
        if (message.member() == QLatin1String("Get") && message.arguments().size() > 1 &&
            message.arguments().at(1).toString() == QLatin1String("NSelectedChildren")) {
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(count))));
        }
        return connection.send(message.createErrorReply(
            QDBusError::InvalidArgs,
            QStringLiteral("The Selection interface has no such property")));
    }
};

} // namespace

void offerListSelectionToReaders() {
    // The bridge's named connection; when it is not connected, no reader is listening and nothing
    // is changed.
    QDBusConnection bus(kBridgeConnection);
    if (!bus.isConnected()) {
        return;
    }
    auto* bridge = qobject_cast<QDBusVirtualObject*>(bus.objectRegisteredAt(kObjectsPath));
    // The check for an existing ListLayer makes every call after the first return at once, since
    // GridAccessible's constructor calls this for each grid.
    if (!bridge || dynamic_cast<ListLayer*>(bridge)) {
        return;
    }
    // Lives as long as the program: the bus may hand it calls until the very end.
    auto* layer = new ListLayer(bridge);
    // A path holds one object, so the bridge must be unregistered before the layer can take its
    // place. If that registration fails, the bridge is registered again at the path and the layer
    // is deleted.
    bus.unregisterObject(kObjectsPath, QDBusConnection::UnregisterTree);
    if (!bus.registerVirtualObject(kObjectsPath, layer, QDBusConnection::SubPath)) {
        bus.registerVirtualObject(kObjectsPath, bridge, QDBusConnection::SubPath);
        delete layer;
    }
}

void tellReadersWindowIsVisible(QWidget* window) {
    QDBusConnection bus(kBridgeConnection);
    // Querying may create the window's interface; without one there is no id and so no path to
    // name it.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(window);
    if (!bus.isConnected() || !reader) {
        return;
    }
    const QString path =
        kObjectsPath + QLatin1Char('/') + QString::number(QAccessible::uniqueId(reader));
    // The arguments as the bridge sends a state change: the state, its new value, the object
    // itself and the application's root.
    const auto objectReference = [&bus](const QString& objectPath) {
        QDBusArgument structure;
        structure.beginStructure();
        structure << bus.baseService() << QDBusObjectPath(objectPath);
        structure.endStructure();
        return structure;
    };
    // The signal is sent from the window's own object path on the bridge's Event.Object interface.
    QDBusMessage signal = QDBusMessage::createSignal(
        path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"));
    // Arguments in order: the state name, 1 as its new value, 0, a variant holding the window's
    // reference, and the root's reference.
    signal << QStringLiteral("visible") << 1 << 0
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(objectReference(path))))
           << QVariant::fromValue(
                  objectReference(QStringLiteral("/org/a11y/atspi/accessible/root")));
    bus.send(signal);
}

} // namespace platform

#else

namespace platform {
void offerListSelectionToReaders() {}
void tellReadersWindowIsVisible(QWidget*) {}
} // namespace platform

#endif

#pragma once
// A list for Repeater and ListView whose rows are keyed by content: `values` is a list of records
// (or maps) and `key` names the field that tells one row from another (the word, the uid). When
// `values` changes, a row whose key stays keeps its delegate (its data is updated in place), a new
// key inserts one row, a gone key removes one, and a key that changed place moves its row. So a
// rebuilt list that keeps its rows keeps its delegates, and an accepted word adds one delegate.
//
//   Repeater {
//       model: KeyedList { values: list.gameVM.model.playedGamesArray; key: "word" }
//       Item { required property var modelData; required property int index }
//   }
//
// Rows with equal keys pair up in order. Delegates read the row's record as `modelData`.

#include <QAbstractListModel>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class KeyedList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant values READ values WRITE setValues NOTIFY valuesChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] QVariant values() const { return values_; }
    void setValues(const QVariant& values);
    [[nodiscard]] QString key() const { return key_; }
    void setKey(const QString& key);
    [[nodiscard]] int count() const { return int(rows_.size()); }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

signals:
    void valuesChanged();
    void keyChanged();
    void countChanged();

private:
    struct Row {
        QVariant key;
        QVariant value;
    };
    [[nodiscard]] QVariant keyOf(const QVariant& value) const;
    void update();

    QVariant values_;
    QString key_;
    QList<Row> rows_;
};

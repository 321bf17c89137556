#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tessel {

// The scheme that hands tessel an address from a browser: "tessel:<address>", the address as
// it is or percent-encoded whole.
inline constexpr char address_scheme[] = "tessel";

// The address a start's argument names: a web address as it is, or one in a "tessel:" address.
// Nothing for another argument, or for an address with a blank or a control character in it,
// which would be more than one line of the address box.
std::optional<QString> address_of_argument(const QString &argument);

// The addresses among a start's arguments, in order.
QStringList addresses_of_arguments(const QStringList &arguments);

} // namespace tessel

/*
 * Sets the system date through systemd's timedate1 service on the system bus, and maps each way
 * the attempt can end to a SetDateOutcome, with the service's message left in detail.
 */
#include "ui/timedated.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDateTime>
#include <QTimeZone>


namespace kelvo::ui {

SetDateOutcome TimedatedService::setDate(Date day, std::string& detail) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    detail = bus.lastError().message().toStdString();
    return SetDateOutcome::Unavailable;
  }
  QDBusInterface timedate("org.freedesktop.timedate1", "/org/freedesktop/timedate1", "org.freedesktop.timedate1", bus);
  if (!timedate.isValid()) {
    detail = timedate.lastError().message().toStdString();
    return SetDateOutcome::Unavailable;
  }
  // With network time on, NetworkTime is returned before any call is made; it is the same outcome
  // that an AutomaticTimeSyncEnabled error gives below.
  if (timedate.property("NTP").toBool()) return SetDateOutcome::NetworkTime;
  // The chosen day at the time of day it is now, in local time, as microseconds since the epoch.
  QDateTime now = QDateTime::currentDateTime();
  QDateTime target(QDate(day.year(), day.month(), day.day()), now.time(), QTimeZone::systemTimeZone());
  // Milliseconds times 1000, so anything finer than a millisecond is dropped.
  qint64 usec = target.toMSecsSinceEpoch() * 1000;
  // SetTime's flags: relative false, so usec is an absolute time, and interactive true, so polkit
  // may ask for authorisation.
  QDBusMessage reply = timedate.call("SetTime", QVariant::fromValue(usec), false, true);
  if (reply.type() != QDBusMessage::ErrorMessage) return SetDateOutcome::Done;
  QString name = reply.errorName();
  detail = reply.errorMessage().toStdString();
  // Error names are matched by their ending, so the bus's own prefix does not matter.
  if (name.endsWith("AutomaticTimeSyncEnabled")) return SetDateOutcome::NetworkTime;
  if (name.endsWith("AccessDenied") || name.endsWith("InteractiveAuthorizationRequired") ||
      name.endsWith("NotAuthorized"))
    return SetDateOutcome::NotPermitted;
  if (name.endsWith("ServiceUnknown") || name.endsWith("NameHasNoOwner")) return SetDateOutcome::Unavailable;
  return SetDateOutcome::Failed;
}

}  // namespace kelvo::ui

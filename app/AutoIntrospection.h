#pragma once

#include <QString>

// The introspection document of the automation object, made from
// CAutoDispatchTable: every member under each name it is served by, with
// its DISPID and what it refuses, the signals, and the late-bound
// interface. res/com.zelvorix.Tarvikplus.xml is a copy of it for readers
// and tools; a test keeps the two equal.
namespace AutoIntrospection {

// The whole document, as a file holds it.
QString Document();
// The interfaces alone, as an object's introspection hands them to the bus
// library (which adds the node element itself).
QString Interfaces();

}  // namespace AutoIntrospection

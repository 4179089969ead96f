#pragma once

// Empty base that marks the classes taking part in link callbacks (the
// receivers of a CLink). It carries no data and no virtual operations.
class CLinkHdl {};

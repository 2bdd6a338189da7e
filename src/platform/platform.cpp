// The platform layers: each lives in its own file beside this one.
namespace korvane::platform {}

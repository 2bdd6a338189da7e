// The configuration document: records in their own headers, forms and checks in their own files.
namespace korvane::config {}

// Line primitives, spec ids and the search of custom label entries in the
// line-based data files and PPDs.

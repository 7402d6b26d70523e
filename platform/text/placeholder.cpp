// Replaced as the conversions land.

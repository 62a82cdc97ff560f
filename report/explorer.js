// Placeholder for the capture explorer's page script (written separately).
